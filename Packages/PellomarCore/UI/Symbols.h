#pragma once
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// Our own symbol images, named by the symbol names the tools and the shell use
// ("gearshape", "wrench.and.screwdriver.fill", ...). Each is an SVG file
// "symbols/<name>.svg" in the PellomarCore bundle, drawn in one colour and
// tinted when rendered. A name without a file gives an empty (transparent)
// image of the asked size, never an error.
namespace Symbols {
// Whether the bundle holds a symbol of this name.
bool exists(const QString& name);
// The symbol rendered into `size` device-independent pixels in `colour`.
QImage image(const QString& name, QSize size, const QColor& colour, qreal devicePixelRatio = 1.0);
QPixmap pixmap(const QString& name, QSize size, const QColor& colour, qreal devicePixelRatio = 1.0);
}  // namespace Symbols
