#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "PellomarCore/Core/Signal.h"

// Notifications by name between the program and its file-manager extension,
// which run in different processes of the same user. A notification carries
// nothing but its name: a ring only says that something happened.
//
// Observers are called on the main thread of their process, once per delivered
// post, for posts from this process too. A post that nobody observes is lost.
// On Linux this is SessionBusNotifier (one session-bus signal); tests and
// in-process use have LocalNotifier.
class CrossProcessNotifier {
public:
    using Handler = std::function<void()>;
    using ObserverID = std::uint64_t;

    virtual ~CrossProcessNotifier() = default;

    // Delivers `name` to every observer of it, here and in the other processes.
    virtual void post(const std::string& name) = 0;
    // Starts calling `handler` for each post of `name`; the id ends it.
    virtual ObserverID addObserver(const std::string& name, Handler handler) = 0;
    // Ends an observation; unknown or already removed ids are ignored. May be
    // called from inside a handler; a removed handler is not called again.
    virtual void removeObserver(ObserverID id) = 0;

    // False while posts cannot cross to the other process (on Linux: there is
    // no session bus, or it went away). Observations stay and are served again
    // once connected. Notifiers that stay in one process are always connected.
    virtual bool isConnected() { return true; }
    // Rings when isConnected() changes, on the main thread.
    Signal<> connectionChanged;
};
