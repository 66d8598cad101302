#pragma once
#include <xcb/xcb.h>

#include <memory>
#include <vector>

#include "PellomarCore/Linux/XcbClient.h"
#include "ShelfTool/Core/ShakeDetection.h"

// The global pointer on X11, on the program's shared connection: XInput 2.2 raw
// button and motion events on the root (delivered even while a drag source
// holds the pointer grab) and XFixes notices of new owners of the
// "XdndSelection", which every XDND drag source takes when a drag begins.
// Presses over the program's own windows are ignored up to the next press, so
// a drag that starts in the program never counts. Logical button 1 is
// followed through the pointer mapping (left-handed set-ups).
// None when the session is not X11. The server is asked nothing until the
// first start (the program makes the watcher while it starts), and on a server
// without XInput 2.1 or XFixes the watcher does not start.
class X11PointerWatcher final : public PointerWatcher {
public:
    // `x` outlives the watcher.
    static std::unique_ptr<X11PointerWatcher> create(XcbClient& x);
    ~X11PointerWatcher() override;

    bool start(Handlers handlers) override;
    void stop() override;
    std::uint64_t dragChangeCount() const override { return dragCount_; }
    ScreenPoint location() const override;
    double uptime() const override;

private:
    explicit X11PointerWatcher(XcbClient& x);
    // Asks the server what the watcher needs, once; false without XInput 2.1 or XFixes.
    bool prepare();
    void handle(const xcb_generic_event_t& event);
    bool select();
    void unselect();
    bool isPrimaryButton(std::uint32_t physical) const;

    XcbClient& x_;
    bool prepared_ = false;
    std::uint8_t xinputOpcode_ = 0;
    std::uint8_t xfixesEventBase_ = 0;
    xcb_atom_t dndSelection_ = XCB_ATOM_NONE;
    std::vector<std::uint8_t> buttonMap_;
    Subscription events_;
    Handlers handlers_;
    bool started_ = false;
    bool leftDown_ = false;
    bool ownDrag_ = false;
    std::uint64_t dragCount_ = 0;
};
