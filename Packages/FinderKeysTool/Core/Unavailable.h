#pragma once
#include "FinderKeysTool/Core/ApplicationActivation.h"
#include "FinderKeysTool/Core/FocusInspector.h"
#include "FinderKeysTool/Core/KeyTap.h"

// Stand-ins for a session that offers no key tap (outside X11): the tap is
// then refused, and the tool says it cannot work.

// A tap that is always refused.
class NoKeyTap final : public KeyTap {
public:
    bool create(Handler) override { return false; }
    void enable() override {}
    void destroy() override {}
    void setListening(bool) override {}
};

// No program is in front.
class NoActivation final : public ApplicationActivation {
public:
    std::optional<RunningApplication> frontmost() const override { return std::nullopt; }
    Subscription observe(std::function<void(std::optional<RunningApplication>)>) override { return {}; }
};

// A focus that cannot be read.
class NoFocus final : public FocusInspector {
public:
    FocusReadings read(std::int32_t) override { return {}; }
    bool isAvailable() const override { return false; }
};
