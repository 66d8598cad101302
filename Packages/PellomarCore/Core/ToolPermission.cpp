#include "PellomarCore/Core/ToolPermission.h"

#include <atomic>

#include "PellomarCore/Core/Bundle.h"

namespace {
std::atomic<PermissionProbe*> installedProbe{nullptr};
std::atomic<Automation*> installedAutomation{nullptr};
constexpr std::int32_t procNotFound = -600;
}  // namespace

namespace PermissionServices {
void install(PermissionProbe* probe, Automation* automation) {
    installedProbe = probe;
    installedAutomation = automation;
}
PermissionProbe* probe() {
    return installedProbe;
}
Automation* automation() {
    return installedAutomation;
}
}  // namespace PermissionServices

namespace FinderAutomation {
std::int32_t status(bool ask) {
    return status(finderBundleIdentifier, ask);
}

std::int32_t status(const std::string& bundleIdentifier, bool ask) {
    // Without an address for the target nothing can be asked.
    if (bundleIdentifier.empty()) return procNotFound;
    auto* automation = PermissionServices::automation();
    if (!automation) return procNotFound;
    return automation->status(bundleIdentifier, ask);
}
}  // namespace FinderAutomation

namespace ToolPermissions {

std::string title(ToolPermission permission) {
    const auto& bundle = Bundle::module("PellomarCore");
    switch (permission) {
        case ToolPermission::accessibility:
            return bundle.localized("Accessibility");
        case ToolPermission::finderAutomation:
            return bundle.localized("Automation (Finder)");
        case ToolPermission::bluetooth:
            return bundle.localized("Bluetooth");
        case ToolPermission::systemEventsAutomation:
            return bundle.localized("Automation (System Events)");
    }
    return {};
}

bool isGranted(ToolPermission permission) {
    auto* probe = PermissionServices::probe();
    switch (permission) {
        case ToolPermission::accessibility:
            return probe && probe->isAccessibilityTrusted();
        case ToolPermission::bluetooth:
            return probe && probe->isBluetoothAllowed();
        case ToolPermission::finderAutomation:
            return FinderAutomation::status(false) == 0;
        case ToolPermission::systemEventsAutomation:
            return FinderAutomation::status(FinderAutomation::systemEventsBundleIdentifier, false) == 0;
    }
    return false;
}

std::optional<std::string> settingsURL(ToolPermission permission) {
    switch (permission) {
        case ToolPermission::accessibility:
            return "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
        case ToolPermission::finderAutomation:
        case ToolPermission::systemEventsAutomation:
            return "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";
        case ToolPermission::bluetooth:
            return "x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth";
    }
    return std::nullopt;
}

}  // namespace ToolPermissions
