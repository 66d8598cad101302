#include "PellomarCore/Core/ToolPermission.h"

#include "PellomarCore/Core/Bundle.h"

namespace {
constexpr std::int32_t procNotFound = -600;
}  // namespace

namespace FinderAutomation {
std::int32_t status(const PermissionServices& services, bool ask) {
    return status(services, finderBundleIdentifier, ask);
}

std::int32_t status(const PermissionServices& services, const std::string& bundleIdentifier, bool ask) {
    // Without an address for the target nothing can be asked.
    if (bundleIdentifier.empty()) return procNotFound;
    if (!services.automation) return procNotFound;
    return services.automation->status(bundleIdentifier, ask);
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

bool isGranted(ToolPermission permission, const PermissionServices& services) {
    const auto* probe = services.probe;
    switch (permission) {
        case ToolPermission::accessibility:
            return probe && probe->isAccessibilityTrusted();
        case ToolPermission::bluetooth:
            return probe && probe->isBluetoothAllowed();
        case ToolPermission::finderAutomation:
            return FinderAutomation::status(services, false) == 0;
        case ToolPermission::systemEventsAutomation:
            return FinderAutomation::status(services, FinderAutomation::systemEventsBundleIdentifier, false) == 0;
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
