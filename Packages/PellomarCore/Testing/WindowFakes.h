#pragma once
#include <set>
#include <string>
#include <vector>

#include "PellomarCore/Core/LoginItem.h"
#include "PellomarCore/Core/MotionPreference.h"
#include "PellomarCore/Core/Workspace.h"

// A login item in memory; it can be told to wait for approval, so that a
// registration does not take.
class FakeLoginItem final : public LoginItem {
public:
    Status status() const override { return result; }
    void set(bool on) override {
        calls.push_back(on);
        result = (on && !waitsForApproval) ? Status::enabled : Status::notRegistered;
    }
    Status result = Status::notRegistered;
    bool waitsForApproval = false;
    std::vector<bool> calls;
};

// A desktop that records what it was asked to open or start.
class FakeWorkspace final : public Workspace {
public:
    bool hasHandler(const std::string& scheme) const override { return handlers.count(scheme) > 0; }
    bool opensType(const std::string& mimeType) const override { return types.count(mimeType) > 0; }
    bool open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    bool launch(const std::string& entry) override {
        launched.push_back(entry);
        return true;
    }
    std::set<std::string> handlers;
    std::set<std::string> types;  // the MIME types a program is set up for
    std::vector<std::string> opened;
    std::vector<std::string> launched;
};

class FixedMotion final : public MotionPreference {
public:
    explicit FixedMotion(bool reduce = false) : reduce_(reduce) {}
    bool reduceMotion() const override { return reduce_; }

private:
    bool reduce_;
};
