/*
 * Builds the rows of the settings picker from the stored choice and the scanner's nearby list.
 */
#include "LockWhenAwayTool/Core/DevicePicker.h"

#include <algorithm>

std::vector<DevicePickerEntry> devicePickerEntries(const std::optional<std::string>& deviceID,
                                                   const std::optional<std::string>& deviceName,
                                                   const std::vector<NearbyDevice>& nearby) {
    std::vector<DevicePickerEntry> entries{{DevicePickerEntry::Kind::none, std::nullopt, {}}};
    // The stored device gets a row of its own only while it is absent from the nearby list, so it
    // never appears twice. A missing stored name becomes an empty name.
    if (deviceID && std::none_of(nearby.begin(), nearby.end(), [&](const NearbyDevice& d) { return d.id == *deviceID; })) {
        entries.push_back({DevicePickerEntry::Kind::chosen, deviceID, deviceName.value_or("")});
    }
    for (const NearbyDevice& d : nearby) entries.push_back({DevicePickerEntry::Kind::nearby, d.id, d.name});
    return entries;
}
