#pragma once
#include <cstdint>
#include <functional>

#include "PellomarCore/Core/Signal.h"

// What the menu-bar panel needs of the desktop beyond its own window: whether
// a compositor draws windows (so the panel can fade), and a watch on mouse
// presses anywhere on the screen (so a click elsewhere can close the panel)
// that never takes a click away from the program it was meant for.
// Implemented on Linux over X11; without one the panel shows and hides at once
// and closes on losing the focus instead.
class PanelDesktop {
public:
    virtual ~PanelDesktop() = default;

    virtual bool hasCompositor() const = 0;
    // Calls `onPress` with the pointer's screen position for every left or
    // right button press on the screen, until the subscription ends. An
    // unconnected subscription means the desktop cannot report presses.
    [[nodiscard]] virtual Subscription watchButtonPresses(std::function<void(int x, int y)> onPress) = 0;
    // Called right after the panel's window (its window system id) was asked
    // to map: sees that the window manager shows it, also while it shows the
    // desktop, when some keep a newly mapped window hidden.
    virtual void present(std::uint64_t window) { static_cast<void>(window); }
};
