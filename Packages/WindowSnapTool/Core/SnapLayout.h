#pragma once
#include <optional>
#include <vector>

#include "PellomarCore/Core/Rect.h"
#include "WindowSnapTool/Core/SnapAction.h"

// The arithmetic of window snapping: which screen a window belongs to and which
// frame it is to take for an action. Pure; frames are in screen coordinates
// (y up). Screens are their visible frames, in the system's screen order.
namespace SnapLayout {
// The screen with the largest overlap (the earlier one on a tie); the first
// screen when the window overlaps none; none for an empty list.
std::optional<Rect> screen(const Rect& window, const std::vector<Rect>& screens);

// The frame for `action`, or none when there is nothing to do: no screen at
// all, or a restore with nothing remembered.
std::optional<Rect> target(SnapAction action, const Rect& window, const std::vector<Rect>& screens,
                           const std::optional<Rect>& saved);

// The halves of a frame: each floor(width / 2) wide and of the full height; an
// odd middle column belongs to neither.
Rect leftHalf(const Rect& frame);
Rect rightHalf(const Rect& frame);
// The window sits on the half when its left edge, top edge and width are each
// within 10 points of the half's.
bool sitsOn(const Rect& window, const Rect& half);

// Between window-system coordinates (origin at the top-left of the first
// screen, y down) and screen coordinates, with `firstScreenHeight` the full
// height of the first screen. Each is the inverse of the other.
Rect toScreen(const Rect& windowSystemFrame, double firstScreenHeight);
Rect toWindowSystem(const Rect& screenFrame, double firstScreenHeight);
}  // namespace SnapLayout
