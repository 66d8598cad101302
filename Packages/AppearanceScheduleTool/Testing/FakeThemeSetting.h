#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppearanceScheduleTool/Core/ThemeSetting.h"

// A desktop theme setting that tests read and set: the theme set now (none:
// the setting does not answer), the themes installed, and every theme written.
class FakeThemeSetting final : public ThemeSetting {
public:
    std::optional<std::string> theme() const override { return current; }
    bool setTheme(const std::string& name) override {
        writes.push_back(name);
        if (!writable || !current) return false;
        current = name;
        return true;
    }
    bool isInstalled(const std::string& name) const override { return installed.count(name) > 0; }

    std::optional<std::string> current;
    std::set<std::string> installed;
    bool writable = true;
    std::vector<std::string> writes;
};
