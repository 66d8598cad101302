/*
 * Works out snap frames in y-up screen coordinates. target first picks the window's screen by
 * overlap, then gives a half of it, its whole visible frame or the remembered frame. A left or
 * right snap on a window already on that half goes on to the opposite half of the neighbouring
 * screen. The conversions flip y against the first screen's height.
 */
#include "WindowSnapTool/Core/SnapLayout.h"

#include <cmath>

namespace SnapLayout {
namespace {
// Points of slack in sitsOn, so a window a few points off its half still counts as snapped there.
constexpr double tolerance = 10;

// The screen next to `current` in one direction: the nearest by midX among the
// screens strictly on that side, the earlier one on a tie.
std::optional<Rect> neighbour(const Rect& current, const std::vector<Rect>& screens, bool toTheLeft) {
    std::optional<Rect> best;
    for (const Rect& s : screens) {
        const bool onThatSide = toTheLeft ? s.midX() < current.midX() : s.midX() > current.midX();
        if (!onThatSide) continue;
        // A strict comparison keeps the earlier screen when two are equally near.
        if (!best || (toTheLeft ? s.midX() > best->midX() : s.midX() < best->midX())) best = s;
    }
    return best;
}
}  // namespace

std::optional<Rect> screen(const Rect& window, const std::vector<Rect>& screens) {
    if (screens.empty()) return std::nullopt;
    // Starting from the first screen, together with the strict comparison below, keeps the earlier
    // screen on a tie.
    const Rect* best = &screens.front();
    double bestOverlap = best->intersectionArea(window);
    for (const Rect& s : screens) {
        const double overlap = s.intersectionArea(window);
        if (overlap > bestOverlap) {
            best = &s;
            bestOverlap = overlap;
        }
    }
    // A window that overlaps no screen belongs to the first one.
    return bestOverlap > 0 ? *best : screens.front();
}

Rect leftHalf(const Rect& f) {
    // Width 1441 at x 0 gives halves 720 wide: the left at 0, the right at 721, and column 720 in
    // neither.
    const double w = std::floor(f.width * 0.5);
    return {f.minX(), f.minY(), w, f.height};
}

Rect rightHalf(const Rect& f) {
    const double w = std::floor(f.width * 0.5);
    return {f.maxX() - w, f.minY(), w, f.height};
}

bool sitsOn(const Rect& w, const Rect& h) {
    return std::abs(w.minX() - h.minX()) <= tolerance && std::abs(w.maxY() - h.maxY()) <= tolerance &&
           std::abs(w.width - h.width) <= tolerance;
}

std::optional<Rect> target(SnapAction action, const Rect& window, const std::vector<Rect>& screens,
                           const std::optional<Rect>& saved) {
    const auto s = screen(window, screens);
    if (!s) return std::nullopt;
    switch (action) {
        case SnapAction::maximize:
            return *s;
        case SnapAction::restore:
            // The remembered frame is returned as it is, or none, but only when there is a screen
            // at all.
            return saved;
        case SnapAction::left: {
            const Rect half = leftHalf(*s);
            // A window at x 0 that is 715 wide and full height sits on the left half of a
            // 1440-wide screen, so it moves to the right half of the screen to its left; without
            // such a screen it stays on this half.
            if (sitsOn(window, half)) {
                if (auto next = neighbour(*s, screens, true)) return rightHalf(*next);
            }
            return half;
        }
        case SnapAction::right: {
            const Rect half = rightHalf(*s);
            if (sitsOn(window, half)) {
                if (auto next = neighbour(*s, screens, false)) return leftHalf(*next);
            }
            return half;
        }
    }
    return std::nullopt;
}

Rect toScreen(const Rect& a, double hs) {
    // With a height of 1080, a frame at y 100 that is 200 high becomes y 1080 - 300 = 780.
    return {a.x, hs - (a.y + a.height), a.width, a.height};
}

Rect toWindowSystem(const Rect& f, double hs) {
    // The inverse: 1080 - (780 + 200) gives back y 100.
    return {f.minX(), hs - f.maxY(), f.width, f.height};
}
}  // namespace SnapLayout
