#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "AppearanceScheduleTool/Core/AppearanceSwitching.h"

// An appearance that tests read and set. setDark records each request and
// answers `nextCode`; only a 0 answer changes the appearance. `reach` is what
// it says of the desktop.
class FakeAppearanceSwitcher final : public AppearanceSwitching {
public:
    bool isDark() const override { return dark; }
    Look look(bool value) const override { return {dark == value, reachNow}; }
    Reach reach() const override { return reachNow; }
    std::int32_t setDark(bool value, std::string&) override {
        requests.push_back(value);
        if (nextCode == 0) dark = value;
        return nextCode;
    }

    bool dark = false;
    std::int32_t nextCode = 0;
    Reach reachNow = Reach::wholeDesktop;
    std::vector<bool> requests;
};
