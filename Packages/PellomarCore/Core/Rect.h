#pragma once
#include <algorithm>

// A rectangle in points: origin and size. Unless a caller says otherwise it is
// in screen coordinates, with the origin at the bottom-left corner of the first
// screen and y growing upward, so the top edge is maxY.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }

    // The area that two rectangles share; 0 when they only touch or are apart.
    double intersectionArea(const Rect& other) const {
        const double w = std::min(maxX(), other.maxX()) - std::max(minX(), other.minX());
        const double h = std::min(maxY(), other.maxY()) - std::max(minY(), other.minY());
        return (w > 0 && h > 0) ? w * h : 0;
    }

    bool operator==(const Rect&) const = default;
};
