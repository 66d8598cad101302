#pragma once
#include <functional>
#include <string>

// Locks the user's screen and tells whether it is locked or the display asleep.
//
// Both questions are asked once a second on the main thread, so they answer
// from what the implementation already knows and never wait. lock() hands its
// answer to `done` later, on the main thread: success means the desktop took
// the request, which is not yet proof that the screen is locked (the caller
// checks isLockedOrAsleep() again a little later).
// Implemented on Linux by LogindScreenLocker; tests use FakeScreenLocker.
class ScreenLocker {
public:
    struct Result {
        bool ok = false;
        std::string error;  // why not, for the log
    };
    using Completion = std::function<void(Result)>;

    virtual ~ScreenLocker() = default;
    // Whether some way to lock the screen is known to be there now.
    virtual bool hasLockFunction() const = 0;
    virtual void lock(Completion done) = 0;
    virtual bool isLockedOrAsleep() const = 0;
};
