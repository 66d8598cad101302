#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ShelfTool/Core/ShakeDetection.h"
#include "ShelfTool/Core/ShelfItem.h"

// What the shelf's views compute from the items, kept free of any toolkit.
namespace ShelfPresentation {

// A rectangle in screen coordinates, y growing downward.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool contains(ScreenPoint p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};
struct Screen {
    Rect frame;
    Rect available;  // without panels and docks
};

// Where the shelf panel of size w × h goes: centred on `point`, or without one
// 12 pixels inside the top right corner of the available area of the screen
// under `pointer`; then kept 6 pixels inside that area (the right and top
// margins win over the left and bottom ones when the panel is too large). The
// screen is the first that contains the reference point, else `main`; none
// when there is no screen at all (the panel is not moved).
std::optional<ScreenPoint> placePanel(double w, double h, std::optional<ScreenPoint> point, ScreenPoint pointer,
                                      const std::vector<Screen>& screens, std::optional<Screen> main);

// The row's title: a file's current name (else its stored name), a text's
// first non-empty line (else the whole text), a link's host (else the link).
std::string title(const ShelfItem& item, const std::optional<std::filesystem::path>& resolved);
// The row's detail: a file's folder name ("" when missing), "Text" (as given,
// localized by the caller) for a text, the link itself.
std::string detail(const ShelfItem& item, const std::optional<std::filesystem::path>& resolved, const std::string& textWord);
// The host of an absolute URL ("" when it has none).
std::string host(const std::string& url);

// A text the user parks: a web address (http or https, blanks around it
// allowed) becomes a link; any other text that is not blank stays text.
struct ParkedText {
    enum class Kind { nothing, text, link } kind = Kind::nothing;
    std::string value;
    bool operator==(const ParkedText&) const = default;
};
ParkedText classify(const std::string& text);

// The frames of a drag's stacked images, one per item, 32 × 32, the first
// centred on the press point, each next one 4 right and 4 down.
std::vector<Rect> dragImageFrames(ScreenPoint press, std::size_t count);
// A press followed by a move farther than this starts a drag.
inline constexpr double dragThreshold = 3.0;
bool startsDrag(ScreenPoint press, ScreenPoint now);

}  // namespace ShelfPresentation
