#pragma once
#include <cstdint>

// The suite's accent colour. Views take their Qt colour from BrandColors in
// PellomarCore/UI, which is made from this value.
namespace Brand {
struct Rgb {
    std::uint8_t red, green, blue;
    double alpha;
};
inline constexpr Rgb teal{20, 184, 166, 1.0};
}  // namespace Brand
