#pragma once
#include <chrono>
#include <memory>

#include "FinderKeysTool/Core/KeyTap.h"
#include "PellomarCore/Core/Scheduler.h"

// The key tap of an X11 session. While listening it holds passive grabs on the
// root window for the tapped keys whose replacement is another key of the
// file manager (Backspace, which becomes Delete; Return, F2 and Delete already
// do there what their replacements ask, so they are never held up), without
// modifiers (Caps Lock and Num Lock aside, so those do not stop it; with
// Shift, Ctrl, Alt or Super held the keys are never grabbed and pass
// untouched). The grabs freeze
// the keyboard until answered, so they live on a thread of their own with its
// own X connection; each press is put to the handler on the main thread, and
// when no answer comes within the watchdog's time the press goes on unchanged:
// a busy main thread never freezes the keyboard.
//
// A press that passes is replayed to the focused window as it was, in its
// place in the key stream. A press that is rewritten is taken, and its
// replacement is pressed and released through XTEST for the file manager, in
// the file manager's own keys: Return opens, F2 renames, Delete moves to the
// bin (see fileManagerKey). Keys typed while the answer was awaited wait in
// the frozen keyboard's queue; XTEST keys would join that queue behind them, so
// they are taken out first (up to a marker key pressed at the queue's end) and
// pressed again after the replacement, before the keyboard is let go: the
// focused window gets "Backspace d" typed quickly as "Delete d".
//
// Why the grabs are synchronous: the press must be held back until it is known
// whether the file manager gets it as it was (replayed in its place in the
// key stream) or not at all. An asynchronous grab would hand every grabbed
// press to this program only, and the press could then come back only as a
// posted key behind whatever was typed after it, for every grabbed key. The
// price: while this process is stopped (SIGSTOP, a debugger at a breakpoint)
// nothing answers a held press, and the X server keeps the keyboard frozen
// from the first grabbed key (Backspace without modifiers, pressed while
// Nautilus is in front) until the process goes on.
// The watchdog covers a busy main thread, not a stopped process; killing the
// process ends its grabs at once.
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
