#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

// A permission that a tool may need from the system.
enum class ToolPermission { accessibility, finderAutomation, bluetooth, systemEventsAutomation };

// Asks the system whether a program may drive another one by automation
// messages. 0 means permitted; -600 means the target is not there; other codes
// pass through as the system gives them. With `ask` true the system may ask the
// user and the call waits for the answer (so it never runs on the main thread).
class Automation {
public:
    virtual ~Automation() = default;
    virtual std::int32_t status(const std::string& bundleIdentifier, bool ask) = 0;
};

// The live, never-prompting answers for the permissions that are not automation.
class PermissionProbe {
public:
    virtual ~PermissionProbe() = default;
    virtual bool isAccessibilityTrusted() const = 0;
    virtual bool isBluetoothAllowed() const = 0;
};

// The probes the permission checks use: the platform's, chosen by the
// composition root, or fakes in tests. Without a probe nothing is granted, and
// without automation every target answers -600.
struct PermissionServices {
    PermissionProbe* probe = nullptr;
    Automation* automation = nullptr;
};

namespace ToolPermissions {
inline constexpr std::array<ToolPermission, 4> allCases{ToolPermission::accessibility, ToolPermission::finderAutomation,
                                                        ToolPermission::bluetooth, ToolPermission::systemEventsAutomation};
// The localized title.
std::string title(ToolPermission permission);
// Evaluated afresh on every call; never prompts.
bool isGranted(ToolPermission permission, const PermissionServices& services);
// The desktop entry of the desktop's settings page for this permission (the
// Bluetooth settings where one is installed); none where the desktop has no
// such page (an X11 session grants accessibility and automation by itself).
std::optional<std::string> settingsDesktopEntry(ToolPermission permission);
}  // namespace ToolPermissions

// The one place that asks for automation permission.
namespace FinderAutomation {
inline constexpr const char* finderBundleIdentifier = "com.apple.finder";
inline constexpr const char* systemEventsBundleIdentifier = "com.apple.systemevents";
// The file manager this build works with, by its desktop application id
// (its D-Bus name and `_GTK_APPLICATION_ID`).
inline constexpr const char* fileManagerApplicationID = "org.gnome.Nautilus";
std::int32_t status(const PermissionServices& services, bool ask);
std::int32_t status(const PermissionServices& services, const std::string& bundleIdentifier, bool ask);
}  // namespace FinderAutomation
