#pragma once
#include <QColor>
#include <optional>

// The colour of the plain tray symbol. A tray may ask icons for a foreground
// colour that hardly shows on its own background (a dark one on a dark
// panel): the asked colour is taken only where it stands out enough against
// the background the icon is drawn on, else a light or a dark grey, whichever
// stands out more.
namespace TrayGlyphColour {
// The least contrast a symbol needs against its background (WCAG, for graphics).
inline constexpr double leastContrast = 3.0;

// The relative luminance of an sRGB colour (WCAG), 0 for black to 1 for white.
double relativeLuminance(const QColor& colour);
// The contrast ratio of two colours (WCAG), from 1 (alike) to 21 (black on white).
double contrast(const QColor& a, const QColor& b);
// The symbol's colour for a tray that asks for `asked` and whose background,
// as sampled under the icon, is `background`; none when neither is known.
std::optional<QColor> choose(const std::optional<QColor>& asked, const std::optional<QColor>& background);
}  // namespace TrayGlyphColour
