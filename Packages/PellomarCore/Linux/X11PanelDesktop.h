#pragma once
#include <QObject>
#include <functional>
#include <map>
#include <memory>

#include <xcb/xcb.h>

#include "PellomarCore/Core/PanelDesktop.h"
#include "PellomarCore/Linux/X11Support.h"

class QSocketNotifier;

// The panel's view of an X11 desktop. A compositor runs when someone owns
// _NET_WM_CM_S<screen>. Presses anywhere are seen as XInput2 raw button
// events on the root window, on a connection of our own: they are copies, so
// every click still reaches the window it was meant for (no pointer grab).
class X11PanelDesktop final : public PanelDesktop {
public:
    // None without an X11 display.
    static std::unique_ptr<X11PanelDesktop> create();
    ~X11PanelDesktop() override;

    bool hasCompositor() const override;
    Subscription watchButtonPresses(std::function<void(int x, int y)> onPress) override;

private:
    X11PanelDesktop(X11Support::Connection connection, int screen);
    bool startRawEvents();
    void stopRawEvents();
    void readEvents();

    X11Support::Connection connection_;
    int screenNumber_;
    xcb_window_t root_;
    uint8_t xinputOpcode_ = 0;
    bool rawEventsOn_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, std::function<void(int, int)>> watchers_;
    int nextWatcher_ = 0;
    // Gone with the desktop: call-backs that may outlive it, or end it, check it first.
    QObject context_;
};

// The panel's desktop for this session; none without X11 (the panel then
// shows at once and closes when it loses the focus).
std::unique_ptr<PanelDesktop> makePanelDesktop();
