#pragma once
#include <cstdint>
#include <functional>

#include "PellomarCore/Core/Shortcut.h"

// The system service that hands a key combination to this program whichever
// application is in front. GlobalHotKey is its only user; the composition root
// installs one with GlobalHotKey::setBackend. On Linux it grabs keys on the X
// root window (XcbHotKeyBackend); core tests use FakeHotKeyBackend.
class HotKeyBackend {
public:
    // What became of one registration.
    enum class Outcome {
        registered,  // the combination now reaches the handler
        taken,       // another program (or another key of ours) already holds the combination
        unknownKey,  // the key code has no key on this keyboard
        failed,      // anything else, including a backend that cannot work here (no X display)
    };
    // The backend's handle of one registration; meaningful only while registered.
    using Ref = std::uint64_t;
    struct Registration {
        Outcome outcome = Outcome::failed;
        Ref ref = 0;
    };
    // Receives the identifier given at registration each time its combination is pressed,
    // on the main thread.
    using Handler = std::function<void(std::uint32_t id)>;

    virtual ~HotKeyBackend() = default;
    // Registers the combination (key code and the control, option, shift and command bits of
    // its modifiers) under the caller's identifier.
    virtual Registration registerHotKey(const Shortcut& shortcut, std::uint32_t id) = 0;
    // Gives a registered combination back; unknown handles are ignored.
    virtual void unregisterHotKey(Ref ref) = 0;
    // The one handler for every registered combination; a later call replaces it.
    virtual void installHandler(Handler handler) = 0;
};
