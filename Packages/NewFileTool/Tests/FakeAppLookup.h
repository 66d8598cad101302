/*
 * A test double for AppLookup whose answers come from two public fields the test fills in, and
 * which appends each query it receives to a log.
 */
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "NewFileTool/Core/AppLookup.h"

// An AppLookup over fixed answers, recording what it was asked.
class FakeAppLookup final : public AppLookup {
public:
    std::set<std::string> installed;
    std::map<std::string, std::vector<std::string>> editorsByType;
    // Mutable because the lookups are const; entries read "installed <id>" or "editors <type>", in
    // call order, so tests can check which questions were asked.
    mutable std::vector<std::string> asked;

    bool isInstalled(const std::string& bundleIdentifier) const override {
        asked.push_back("installed " + bundleIdentifier);
        return installed.count(bundleIdentifier) > 0;
    }
    std::vector<std::string> editors(const std::string& typeIdentifier) const override {
        asked.push_back("editors " + typeIdentifier);
        const auto it = editorsByType.find(typeIdentifier);
        return it == editorsByType.end() ? std::vector<std::string>{} : it->second;
    }
};
