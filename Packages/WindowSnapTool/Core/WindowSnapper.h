#pragma once
#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Core/WindowSystem.h"
#include "WindowSnapTool/Core/RestoreMemory.h"
#include "WindowSnapTool/Core/SnapAction.h"

// Carries out one snap action on the front window: reads its frame, lets
// SnapLayout choose the new one, remembers the frame from before the first
// snap, and asks the window system to move the window. A window that is
// destroyed is forgotten, since its identifier may come back for another one.
class WindowSnapper {
public:
    explicit WindowSnapper(WindowSystem& windows);

    // True when the action was carried out, and for a restore with nothing to
    // restore (nothing moves then); false when the window cannot be reached or
    // read, or no screen is known. Nothing is logged: the caller beeps.
    bool perform(SnapAction action);

    const RestoreMemory<WindowSystem::Window>& memory() const { return memory_; }

private:
    WindowSystem& windows_;
    RestoreMemory<WindowSystem::Window> memory_;
    Subscription closed_;
};
