#pragma once
#include <map>
#include <string>

#include "PellomarCore/Core/ToolPermission.h"

// The Linux answers to the permission questions:
// - accessibility (driving other programs' windows and keys) is possible in an
//   X11 session whose server has the XTEST extension;
// - Bluetooth is allowed when the BlueZ service is on the system bus;
// - automation of another program is possible when the D-Bus service that
//   stands for it answers on the session bus (registered or activatable):
//   0 then, -600 (not running) otherwise. The desktop never prompts, so `ask`
//   changes nothing;
// - the appearance ("com.apple.systemevents") is the user's own setting: always 0.
class LinuxPermissions final : public PermissionProbe, public Automation {
public:
    LinuxPermissions();
    bool isAccessibilityTrusted() const override;
    bool isBluetoothAllowed() const override;
    std::int32_t status(const std::string& bundleIdentifier, bool ask) override;

    // The D-Bus service that stands for a program known by its bundle identifier.
    static const std::map<std::string, std::string>& serviceForBundleIdentifier();
};
