#pragma once
#include "AppearanceScheduleTool/Core/AppearanceSwitching.h"

// Stand-ins for a session that offers no way to change the appearance: every
// change then fails, and the tool shows the problem.

// An appearance that reads as light and cannot be set (-1: not reached at all).
class NoAppearance final : public AppearanceSwitching {
public:
    bool isDark() const override { return false; }
    std::int32_t setDark(bool, std::string&) override { return -1; }
};
