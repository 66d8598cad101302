#pragma once
#include <functional>
#include <optional>

#include "FinderKeysTool/Core/FinderKeyMap.h"

// One event a key tap hands over: a key going down or up, or the notice that
// the system turned the tap off (too slow, or user input) and it must be
// turned on again.
struct KeyTapEvent {
    enum class Type { keyDown, keyUp, tapDisabled };
    Type type = Type::keyDown;
    KeyStroke stroke;  // key code and modifier flags; zero for tapDisabled
};

// A keyboard tap in the user's login session that may change key-down and
// key-up events before the focused program sees them. On Linux: passive key
// grabs on the root window with replacement strokes posted through XTEST, and
// a watchdog that lets a key pass unchanged when the main thread does not
// answer in time (X11KeyTap). Tests use FakeKeyTap. Main thread only.
class KeyTap {
public:
    // Answers one event on the main thread: the stroke the event becomes, or
    // none to let it pass unchanged.
    using Handler = std::function<std::optional<KeyStroke>(const KeyTapEvent&)>;

    virtual ~KeyTap() = default;
    // Starts tapping; false when the session refuses (nothing is kept then).
    virtual bool create(Handler handler) = 0;
    // Turns a tap that the system turned off back on.
    virtual void enable() = 0;
    // Stops tapping; the handler is never called after this returns.
    virtual void destroy() = 0;
    // Whether key events are wanted now (the file manager is in front). A tap
    // may stop listening while they are not, so that no other program's keys
    // wait for an answer; events that were rewritten still get their key-up.
    virtual void setListening(bool listening) = 0;
};
