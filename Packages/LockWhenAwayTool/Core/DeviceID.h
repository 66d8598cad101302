#pragma once
#include <optional>
#include <string>

// A Bluetooth device's identifier as the tool stores and compares it: the
// 36-character UUID form in upper case. On Linux the device's address takes
// the last twelve digits ("00000000-0000-0000-0000-AABBCCDDEEFF"), so the
// identifier turns back into the address without a table.
namespace DeviceIDs {
// The identifier a text holds, in upper case; none for a text that is no UUID.
std::optional<std::string> parse(const std::string& text);
// The identifier of a Bluetooth address "AA:BB:CC:DD:EE:FF"; none for a malformed address.
std::optional<std::string> fromAddress(const std::string& address);
// The address an identifier made by fromAddress() stands for; none for any other identifier.
std::optional<std::string> toAddress(const std::string& id);
}  // namespace DeviceIDs
