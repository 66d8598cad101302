#pragma once
#include <array>

// What one snap shortcut does with the front window.
enum class SnapAction {
    left,      // the left half of its screen, or on to the screen on the left
    right,     // the mirror image
    maximize,  // the screen's whole visible frame
    restore,   // back to the frame it had before it was first snapped
};

namespace SnapActions {
inline constexpr std::array<SnapAction, 4> allCases{SnapAction::left, SnapAction::right, SnapAction::maximize,
                                                    SnapAction::restore};
}
