#pragma once
#include <string>

// Starts the program when the user logs in. The status is read from the
// system each time it is asked, so a change made elsewhere shows at once.
// Implemented on Linux as an XDG autostart entry; tests use a fake.
class LoginItem {
public:
    enum class Status {
        enabled,        // our entry is there and will start this program
        notRegistered,  // no entry
        disabled,       // our entry is there but switched off (Hidden, or disabled for the desktop)
        foreign,        // something that is not our entry sits in its place
    };

    virtual ~LoginItem() = default;
    virtual Status status() const = 0;
    // Registers the program when `on`, unregisters it otherwise. A failure is
    // logged ("Login item %s failed: %s") and nothing else.
    virtual void set(bool on) = 0;

    bool isOn() const { return status() == Status::enabled; }
};
