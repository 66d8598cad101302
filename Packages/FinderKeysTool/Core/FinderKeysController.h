#pragma once
#include <functional>

#include "FinderKeysTool/Core/FinderKeyTap.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"

// The Finder keys tool's state: the user's switch, the last known permission,
// and whether the key tap is installed. update() is the one place that
// installs or removes the tap; while the tool should be active and is not, it
// retries every two seconds. Main thread only.
class FinderKeysController {
public:
    static constexpr const char* onKey = "finderKeys.on";

    struct Ports {
        Defaults& defaults;
        Scheduler& scheduler;
        FinderKeyTap& tap;
        // Whether the program may read and change keys of other programs. With
        // `prompt` the system may ask the user first (where it has such a question).
        std::function<bool(bool prompt)> trust;
    };
    explicit FinderKeysController(Ports ports);

    bool isOn() const { return isOn_; }
    // Stores the switch, asks for the permission when it is turned on without
    // it, then updates. Also for a value equal to the current one.
    void setOn(bool on);
    bool isTrusted() const { return isTrusted_; }
    bool isActive() const { return isActive_; }
    bool isRunning() const { return isRunning_; }
    bool isWaiting() const { return waitTimer_.isActive(); }
    // Whether the installed tap can tell typing from file keys (see FocusInspector).
    bool canReadFocus() const { return ports_.tap.canReadFocus(); }

    void start();
    void stop();
    void update();

    // After every update, every change of the switch and of canReadFocus().
    Signal<> changed;

private:
    Ports ports_;
    bool isOn_;
    bool isTrusted_;
    bool isActive_ = false;
    bool isRunning_ = false;
    Scheduler::Timer waitTimer_;
    Subscription focusWatch_;
};
