#pragma once
#include <cstdint>
#include <optional>
#include <string>

enum class PairedDeviceKind { phone, watch };

// A phone or watch paired with this computer, as the system knows it. Only
// paired devices can be followed: phones and watches change their Bluetooth
// address every few minutes, and only a paired device's new address is known
// to be the same device.
struct PairedDevice {
    std::string id;    // DeviceIDs form
    std::string name;  // outside text: shown as plain text only
    PairedDeviceKind kind = PairedDeviceKind::phone;
    bool operator==(const PairedDevice&) const = default;
};

namespace PairedDeviceKinds {
// The kind a device's GAP appearance or its Bluetooth class of device says,
// whatever its maker: the appearance's phone or watch category, else the
// class's Phone major class or its Wearable major class with the Wristwatch
// minor class. None for any other device.
std::optional<PairedDeviceKind> classify(std::optional<std::uint16_t> appearance, std::optional<std::uint32_t> deviceClass);
}  // namespace PairedDeviceKinds
