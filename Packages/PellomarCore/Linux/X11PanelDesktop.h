#pragma once
#include <QObject>
#include <functional>
#include <map>
#include <memory>

#include <xcb/xcb.h>

#include "PellomarCore/Core/PanelDesktop.h"
#include "PellomarCore/Linux/XcbClient.h"

// The panel's view of an X11 desktop. A compositor runs when someone owns
// _NET_WM_CM_S<screen>. Presses anywhere are seen as XInput2 raw button
// events on the root window, on the program's shared connection: they are
// copies, so every click still reaches the window it was meant for (no
// pointer grab). A panel that maps while the desktop is shown, and that the
// window manager keeps hidden (openbox does so with a window that stays out
// of taskbars and above others), is asked for as the user's own wish once the
// window manager manages it: it then shows it (openbox puts the other windows
// away as minimized, for Show desktop to bring back).
class X11PanelDesktop final : public PanelDesktop {
public:
    // None without an X11 display. `x` outlives the desktop.
    static std::unique_ptr<X11PanelDesktop> create(XcbClient& x);
    ~X11PanelDesktop() override;

    bool hasCompositor() const override;
    Subscription watchButtonPresses(std::function<void(int x, int y)> onPress) override;
    void present(std::uint64_t window) override;

private:
    explicit X11PanelDesktop(XcbClient& x);
    bool startRawEvents();
    void stopRawEvents();
    void handle(const xcb_generic_event_t& event);
    void handlePress(const xcb_generic_event_t& event);
    // Asks for the window being presented once it is managed and still hidden.
    void presentIfKeptHidden();
    void stopPresenting();

    XcbClient& x_;
    bool rawEventsOn_ = false;
    std::map<int, std::function<void(int, int)>> watchers_;
    int nextWatcher_ = 0;
    Subscription events_;
    xcb_window_t presenting_ = XCB_WINDOW_NONE;
    int presentation_ = 0;  // tells a late give-up of an earlier window from the current one
    bool watchingRoot_ = false;
    // Gone with the desktop: call-backs that may outlive it, or end it, check it first.
    QObject context_;
};

// The panel's desktop for this session over the program's connection `x`;
// none without X11 (the panel then shows at once and closes when it loses
// the focus).
std::unique_ptr<PanelDesktop> makePanelDesktop(XcbClient& x);
