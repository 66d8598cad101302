#pragma once
#include <chrono>
#include <memory>

#include "FinderKeysTool/Core/KeyTap.h"
#include "PellomarCore/Core/Scheduler.h"

// The key tap of an X11 session. While listening it holds passive grabs on the
// root window for Return, Backspace, Delete and F2, without modifiers (Caps
// Lock and Num Lock aside, so those do not stop it; with Shift, Ctrl, Alt or
// Super held the keys are never grabbed and pass untouched). The grabs freeze
// the keyboard until answered, so they live on a thread of their own with its
// own X connection; each press is put to the handler on the main thread, and
// when no answer comes within the watchdog's time the press goes on unchanged:
// a busy main thread never freezes the keyboard.
//
// A press that passes is replayed to the focused window as it was. A press
// that is rewritten is taken, and its replacement is pressed and released
// through XTEST for the file manager, in the file manager's own keys: Return
// opens, F2 renames, Delete moves to the bin (see fileManagerKey). So a key
// that already does what is asked passes as it was, and nothing is posted.
//
// Without an X11 display, or when another program holds one of the keys,
// create() refuses. Main thread only (the thread is internal).
class X11KeyTap final : public KeyTap {
public:
    explicit X11KeyTap(Scheduler& scheduler, std::chrono::milliseconds watchdog = std::chrono::milliseconds(150));
    ~X11KeyTap() override;

    bool create(Handler handler) override;
    void enable() override;
    void destroy() override;
    void setListening(bool listening) override;

    // The X keysym the file manager takes for a replacement stroke; 0 for a
    // stroke it has no key for (the press then passes unchanged).
    static unsigned fileManagerKey(const KeyStroke& stroke);

private:
    struct Thread;
    Scheduler& scheduler_;
    std::chrono::milliseconds watchdog_;
    std::unique_ptr<Thread> thread_;
};
