#pragma once
#include <QColor>
#include <QImage>
#include <QRect>
#include <functional>
#include <optional>

#include <xcb/xcb.h>

// Reads what lies behind the tray icon from the X server, for the icon to
// paint the tray's background under its symbol and to judge the symbol's
// colour against the background the user sees. A tray without alpha fills a
// parent-relative icon window with its background; a tray with alpha draws
// its background itself behind the clear icon, where only the screen shows it.
class TrayBackgroundReader {
public:
    TrayBackgroundReader(xcb_connection_t* connection, xcb_window_t root);

    // What the tray draws behind `window`, whose background is parent
    // relative: the window is cleared, which fills it with the tray's
    // background, and read back, in device pixels. Null when it cannot be read
    // (not viewable any more).
    QImage windowBackground(xcb_window_t window) const;
    // The average colour the screen shows at `place` (root coordinates) where
    // `glyph`, drawn centred in a window of pixel ratio `windowRatio`, leaves
    // the window clear: the tray's background around the symbol. None when
    // nothing can be read.
    std::optional<QColor> colourAroundGlyph(const QRect& place, const QImage& glyph, double windowRatio) const;
    // The average colour of the pixels of `image` for which `counts` holds;
    // none when no pixel counts.
    static std::optional<QColor> averageColour(const QImage& image, const std::function<bool(int, int)>& counts);

private:
    QImage readImage(xcb_window_t window, const QRect& area) const;

    xcb_connection_t* connection_;
    xcb_window_t root_;
};
