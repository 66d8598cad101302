/*
 * Reads pixels back from the X server with GetImage. windowBackground clears a window to its own
 * background and reads all of it; colourAroundGlyph reads part of the root and averages the pixels
 * the glyph leaves clear. Both go through readImage, which accepts only 24-bit,
 * least-significant-byte-first, tightly packed replies and yields a null image for anything else.
 */
#include "PellomarCore/Linux/TrayBackgroundReader.h"

#include <cmath>
#include <cstdlib>

TrayBackgroundReader::TrayBackgroundReader(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root) {}

QImage TrayBackgroundReader::windowBackground(xcb_window_t window) const {
    auto geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (!geometry) return {};
    const uint16_t width = geometry->width;
    const uint16_t height = geometry->height;
    std::free(geometry);
    // Both go out on the same connection as the icon's drawing (Qt's), so
    // nothing drawn comes in between.
    xcb_clear_area(connection_, 0, window, 0, 0, 0, 0);
    return readImage(window, QRect(0, 0, width, height));
}

std::optional<QColor> TrayBackgroundReader::colourAroundGlyph(const QRect& place, const QImage& glyph, double windowRatio) const {
    const QImage screen = readImage(root_, place);
    if (screen.isNull()) return std::nullopt;
    // Where the symbol lies, as the icon paints it: centred, in its own pixel ratio.
    const double glyphRatio = glyph.devicePixelRatio();
    const QPointF at((place.width() / windowRatio - glyph.width() / glyphRatio) / 2,
                     (place.height() / windowRatio - glyph.height() / glyphRatio) / 2);
    const auto clear = [&](int x, int y) {
        // Maps a screen pixel's centre to the glyph pixel under it. With a 44x44 place, window
        // ratio 2 and a 32x32 glyph of ratio 2, at is (3, 3). Screen x 10 gives (5.25 - 3) * 2 =
        // 4.5, so glyph column 4; screen x 0 gives -5.5, outside the glyph and so clear.
        const int gx = int(std::floor(((x + 0.5) / windowRatio - at.x()) * glyphRatio));
        const int gy = int(std::floor(((y + 0.5) / windowRatio - at.y()) * glyphRatio));
        return !glyph.valid(gx, gy) || qAlpha(glyph.pixel(gx, gy)) == 0;
    };
    return averageColour(screen, clear);
}

QImage TrayBackgroundReader::readImage(xcb_window_t window, const QRect& area) const {
    xcb_generic_error_t* error = nullptr;
    auto reply = xcb_get_image_reply(connection_,
                                     xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(area.x()),
                                                   int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                                     &error);
    std::free(error);  // not viewable (any more), or off the screen: nothing to read
    if (!reply) return {};
    const bool lsbFirst = xcb_get_setup(connection_)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const int length = xcb_get_image_data_length(reply);
    QImage image;
    if (reply->depth == 24 && lsbFirst && length == area.width() * area.height() * 4) {
        // The copy owns its pixels, since the reply buffer they point into is freed right after.
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32).copy();
    }
    std::free(reply);
    return image;
}

std::optional<QColor> TrayBackgroundReader::averageColour(const QImage& image, const std::function<bool(int, int)>& counts) {
    double red = 0, green = 0, blue = 0, pixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!counts(x, y)) continue;
            const QRgb p = image.pixel(x, y);
            red += qRed(p);
            green += qGreen(p);
            blue += qBlue(p);
            ++pixels;
        }
    }
    if (pixels == 0) return std::nullopt;
    // Rounds each mean to the nearest integer: channel values 10 and 11 average to 10.5, which
    // becomes 11.
    return QColor::fromRgb(int(red / pixels + 0.5), int(green / pixels + 0.5), int(blue / pixels + 0.5));
}
