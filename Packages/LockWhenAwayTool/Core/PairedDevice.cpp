#include "LockWhenAwayTool/Core/PairedDevice.h"

namespace PairedDeviceKinds {
namespace {
// GAP appearance: the category is the upper ten bits.
constexpr std::uint16_t phoneCategory = 0x001;
constexpr std::uint16_t watchCategory = 0x003;
// Class of device: major class in bits 8-12, minor class in bits 2-7.
constexpr std::uint32_t phoneMajor = 0x02;
constexpr std::uint32_t wearableMajor = 0x07;
constexpr std::uint32_t wristwatchMinor = 0x01;
}  // namespace

std::optional<PairedDeviceKind> classify(std::optional<std::uint16_t> appearance, std::optional<std::uint32_t> deviceClass) {
    if (appearance) {
        const std::uint16_t category = *appearance >> 6;
        if (category == phoneCategory) return PairedDeviceKind::phone;
        if (category == watchCategory) return PairedDeviceKind::watch;
    }
    if (deviceClass) {
        const std::uint32_t major = (*deviceClass >> 8) & 0x1F;
        const std::uint32_t minor = (*deviceClass >> 2) & 0x3F;
        if (major == phoneMajor) return PairedDeviceKind::phone;
        if (major == wearableMajor && minor == wristwatchMinor) return PairedDeviceKind::watch;
    }
    return std::nullopt;
}
}  // namespace PairedDeviceKinds
