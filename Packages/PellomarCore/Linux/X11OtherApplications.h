#pragma once
#include "PellomarCore/Core/OtherApplications.h"

// Hides and shows other programs' windows through the window manager (EWMH):
// "Hide Others" iconifies every managed window that is not the program's own,
// "Show All" brings every iconified one back. Without X11 both do nothing.
class X11OtherApplications final : public OtherApplications {
public:
    void hideOthers() override;
    void showAll() override;
};
