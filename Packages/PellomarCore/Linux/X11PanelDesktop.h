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
// pointer grab).
class X11PanelDesktop final : public PanelDesktop {
public:
    // None without an X11 display. `x` outlives the desktop.
    static std::unique_ptr<X11PanelDesktop> create(XcbClient& x);
    ~X11PanelDesktop() override;

    bool hasCompositor() const override;
    Subscription watchButtonPresses(std::function<void(int x, int y)> onPress) override;

private:
    explicit X11PanelDesktop(XcbClient& x);
    bool startRawEvents();
    void stopRawEvents();
    void handle(const xcb_generic_event_t& event);

    XcbClient& x_;
    bool rawEventsOn_ = false;
    std::map<int, std::function<void(int, int)>> watchers_;
    int nextWatcher_ = 0;
    Subscription events_;
    // Gone with the desktop: call-backs that may outlive it, or end it, check it first.
    QObject context_;
};

// The panel's desktop for this session over the program's connection `x`;
// none without X11 (the panel then shows at once and closes when it loses
// the focus).
std::unique_ptr<PanelDesktop> makePanelDesktop(XcbClient& x);
