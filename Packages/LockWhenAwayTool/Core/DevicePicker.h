#pragma once
#include <optional>
#include <string>
#include <vector>

#include "LockWhenAwayTool/Core/DeviceScanner.h"

// One entry of the settings page's "Device" picker.
struct DevicePickerEntry {
    enum class Kind { none, chosen, nearby };
    Kind kind;
    std::optional<std::string> id;  // none for "None"
    std::string name;               // empty for "None"; outside text
    bool operator==(const DevicePickerEntry&) const = default;
};

// "None"; then the chosen device under its stored name while it is not among
// the nearby devices; then the nearby devices in their order.
std::vector<DevicePickerEntry> devicePickerEntries(const std::optional<std::string>& deviceID,
                                                   const std::optional<std::string>& deviceName,
                                                   const std::vector<NearbyDevice>& nearby);
