#pragma once

// Whether this program may use Bluetooth, in the four answers the tool
// distinguishes.
enum class BluetoothAuthorization { notDetermined, restricted, denied, allowedAlways };

// Gives the current answer without asking the user and without waiting. On
// Linux there is no per-program Bluetooth permission: the answer stands in
// for whether the system's Bluetooth service lets us in (see
// BlueZAuthorization); tests use a fake.
class BluetoothAuthorizer {
public:
    virtual ~BluetoothAuthorizer() = default;
    virtual BluetoothAuthorization current() const = 0;
};
