#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "AppearanceScheduleTool/Core/AppearanceSwitching.h"

// An appearance that tests read and set. setDark records each request and
// answers `nextCode`; only a 0 answer changes the appearance.
class FakeAppearanceSwitcher final : public AppearanceSwitching {
public:
    bool isDark() const override { return dark; }
    std::int32_t setDark(bool value) override {
        requests.push_back(value);
        if (nextCode == 0) dark = value;
        return nextCode;
    }

    bool dark = false;
    std::int32_t nextCode = 0;
    std::vector<bool> requests;
};
