/*
 * Picks a glyph colour with the WCAG contrast formula: each sRGB channel is linearised, the
 * channels are weighted into a relative luminance, and two luminances give a ratio from 1 to 21.
 * choose keeps the asked colour when it reaches leastContrast against the background, otherwise it
 * takes whichever fixed grey contrasts more.
 */
#include "PellomarCore/Ports/TrayGlyphColour.h"

#include <algorithm>
#include <cmath>

namespace {
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
}  // namespace

namespace TrayGlyphColour {
double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::optional<QColor> choose(const std::optional<QColor>& asked, const std::optional<QColor>& background) {
    // With no background nothing can be checked, so the asked colour passes through as it is, an
    // absent one included.
    if (!background) return asked;
    if (asked && contrast(*asked, *background) >= leastContrast) return asked;
    // Against any background one of the two stands out by about 3.9:1 at least.
    const QColor light(242, 242, 242);
    const QColor dark(28, 28, 28);
    return contrast(light, *background) >= contrast(dark, *background) ? light : dark;
}
}  // namespace TrayGlyphColour
