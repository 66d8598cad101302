#pragma once
#include <xcb/xcb.h>

#include <vector>

#include "PellomarCore/Core/OtherApplications.h"

// Hides and shows other programs' windows through the window manager (EWMH):
// "Hide Others" iconifies every managed window that is not the program's own,
// "Show All" brings back those that "Hide Others" put away and that are still
// hidden; windows the user had minimized stay so. Without X11 both do nothing.
class X11OtherApplications final : public OtherApplications {
public:
    void hideOthers() override;
    void showAll() override;

private:
    std::vector<xcb_window_t> putAway_;
};
