#pragma once
#include <memory>

#include "FinderKeysTool/Core/ApplicationActivation.h"
#include "PellomarCore/Core/ToolPermission.h"
#include "PellomarCore/Linux/X11Support.h"

class QSocketNotifier;

// The front program of an X11 session: the program of the window in the root
// window's _NET_ACTIVE_WINDOW, named by its process (_NET_WM_PID) and its
// application identifier (the GTK application id, else the window class). The
// desktop's file manager is named by the file manager's bundle identifier.
// Changes are read from the root's property notices on a connection of its
// own, watched on the main thread. Without an X11 display there is no front
// program and nothing is reported.
class X11FrontApplications final : public ApplicationActivation {
public:
    X11FrontApplications();
    ~X11FrontApplications() override;

    std::optional<RunningApplication> frontmost() const override;
    Subscription observe(std::function<void(std::optional<RunningApplication>)> observer) override;

    // The application identifier of the desktop's file manager.
    static constexpr const char* fileManagerID = FinderAutomation::fileManagerApplicationID;

private:
    void drain();

    X11Support::Connection connection_;
    unsigned activeAtom_ = 0;
    unsigned lastActive_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    Signal<std::optional<RunningApplication>> activated_;
};
