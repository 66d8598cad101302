#pragma once
#include <QColor>

#include "PellomarCore/Core/Brand.h"

// The accent colour for Qt views and drawn images, made from Brand::teal.
namespace BrandColors {
inline QColor teal() {
    static const QColor colour = QColor::fromRgb(Brand::teal.red, Brand::teal.green, Brand::teal.blue);
    return colour;
}
}  // namespace BrandColors
