#pragma once
#include <memory>

#include "FinderKeysTool/Core/ApplicationActivation.h"
#include "PellomarCore/Core/ToolPermission.h"
#include "PellomarCore/Linux/XcbClient.h"

// The front program of an X11 session: the program of the window in the root
// window's _NET_ACTIVE_WINDOW, named by its process (_NET_WM_PID) and its
// application identifier (the GTK application id, else the window class). The
// desktop's file manager is named by the file manager's bundle identifier.
// Changes are read from the root's property notices on the program's shared
// connection, on the main thread, from the first question on (the connection
// is not asked anything while the program starts). Without an X11 display
// there is no front program and nothing is reported.
class X11FrontApplications final : public ApplicationActivation {
public:
    // `x` outlives this.
    explicit X11FrontApplications(XcbClient& x);
    ~X11FrontApplications() override;

    std::optional<RunningApplication> frontmost() const override;
    Subscription observe(std::function<void(std::optional<RunningApplication>)> observer) override;

    // The application identifier of the desktop's file manager.
    static constexpr const char* fileManagerID = FinderAutomation::fileManagerApplicationID;

private:
    // Starts following the root's active window, at the first question.
    void watch() const;
    void handle(const xcb_generic_event_t& event);
    xcb_window_t activeWindow() const;

    XcbClient& x_;
    mutable bool asked_ = false;
    mutable bool watching_ = false;
    mutable xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
    mutable xcb_window_t lastActive_ = XCB_WINDOW_NONE;
    mutable Subscription events_;
    Signal<std::optional<RunningApplication>> activated_;
};
