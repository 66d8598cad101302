#include "WindowSnapTool/Core/WindowSnapper.h"

#include "WindowSnapTool/Core/SnapLayout.h"

WindowSnapper::WindowSnapper(WindowSystem& windows)
    : windows_(windows), closed_(windows.windowClosed.connect([this](WindowSystem::Window w) { memory_.forget(w); })) {}

bool WindowSnapper::perform(SnapAction action) {
    if (!windows_.isTrusted()) return false;
    const auto window = windows_.focusedWindow();
    if (!window) return false;
    const auto windowSystemFrame = windows_.frame(*window);
    if (!windowSystemFrame) return false;
    // One reading of the screens serves the whole action, so the height used to
    // convert in both directions and the layout's screens always agree.
    const auto screens = windows_.screens();
    if (screens.empty()) return false;
    const double firstScreenHeight = screens.front().frame.height;
    const Rect current = SnapLayout::toScreen(*windowSystemFrame, firstScreenHeight);

    std::vector<Rect> visible;
    visible.reserve(screens.size());
    for (const auto& s : screens) visible.push_back(s.visibleFrame);

    const auto target = SnapLayout::target(action, current, visible, memory_.frame(*window));
    if (!target) return action == SnapAction::restore;

    if (action == SnapAction::restore) {
        memory_.forget(*window);
    } else {
        memory_.remember(*window, current);
    }
    if (!windows_.setFrame(*window, SnapLayout::toWindowSystem(*target, firstScreenHeight))) {
        // Gone between the reading and the move: nothing was moved, and its
        // identifier may soon name another window.
        memory_.forget(*window);
        return false;
    }
    return true;
}
