#pragma once

class BleCentralFactory;
class BluetoothAuthorizer;
class MonotonicClock;
class ScreenLocker;
class Workspace;

// What only the Lock when away tool uses, filled by the composition root
// (Linux: QtBleCentralFactory, LogindScreenLocker, BlueZAuthorization,
// SteadyClock, XdgWorkspace) and by tests with fakes. A member left none is
// replaced by the tool: no Bluetooth, no way to lock, Bluetooth not allowed,
// the steady clock, no settings to open.
struct LockWhenAwayServices {
    BleCentralFactory* bluetooth = nullptr;
    ScreenLocker* locker = nullptr;
    const BluetoothAuthorizer* authorizer = nullptr;
    const MonotonicClock* clock = nullptr;
    Workspace* workspace = nullptr;
};
