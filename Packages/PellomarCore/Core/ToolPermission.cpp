/*
 * Answers permission questions for tools through the injected PermissionServices. Automation
 * checks go through FinderAutomation::status, which returns the not-found code when there is no
 * target or no automation service. Accessibility and Bluetooth answers come from the probe, and
 * the Bluetooth settings entry is found by searching the data folders for known desktop files.
 */
#include "PellomarCore/Core/ToolPermission.h"

#include <filesystem>
#include <vector>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Xdg.h"

namespace {
// The code returned when there is no target, matching the Automation contract, so callers see an
// absent service as an absent program.
constexpr std::int32_t procNotFound = -600;
}  // namespace

namespace FinderAutomation {
// Checks the default target; `ask` passes through, so true may block while the user answers.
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

namespace {
// The desktop's Bluetooth settings, as the desktop entry that opens them:
// GNOME's panel, KDE's module, then the stand-alone managers.
std::optional<std::string> bluetoothSettingsEntry() {
    static const char* const entries[] = {"gnome-bluetooth-panel.desktop", "kcm_bluetooth.desktop", "blueman-manager.desktop",
                                          "blueberry.desktop"};
    // The user's data folder comes before the system ones, but the outer loop runs over entries,
    // so entry order decides first: a panel entry in a system folder beats a manager entry in the
    // user folder.
    std::vector<std::filesystem::path> folders{FileSystem::dataHome()};
    for (auto& folder : Xdg::dataDirs()) folders.push_back(std::move(folder));
    for (const char* entry : entries) {
        for (const auto& folder : folders) {
            // The error_code keeps is_regular_file from throwing; an unreadable folder simply
            // counts as lacking the entry.
            std::error_code ec;
            const auto path = folder / "applications" / entry;
            if (std::filesystem::is_regular_file(path, ec)) return path.string();
        }
    }
    return std::nullopt;
}
}  // namespace

namespace ToolPermissions {

std::string title(ToolPermission permission) {
    switch (permission) {
        case ToolPermission::accessibility:
            return CoreTexts::localized("Accessibility");
        case ToolPermission::finderAutomation:
            return CoreTexts::localized("Talking to Files");
        case ToolPermission::bluetooth:
            return CoreTexts::localized("Bluetooth");
        case ToolPermission::systemEventsAutomation:
            return CoreTexts::localized("Desktop settings");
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
            // Passes ask false so the check never prompts; only code 0 counts as granted, so -600
            // and every other code read as not granted.
            return FinderAutomation::status(services, false) == 0;
        case ToolPermission::systemEventsAutomation:
            return FinderAutomation::status(services, FinderAutomation::systemEventsBundleIdentifier, false) == 0;
    }
    return false;
}

std::optional<std::string> settingsDesktopEntry(ToolPermission permission) {
    switch (permission) {
        case ToolPermission::accessibility:
        case ToolPermission::finderAutomation:
        case ToolPermission::systemEventsAutomation:
            // An X11 session has no settings page that grants these.
            return std::nullopt;
        case ToolPermission::bluetooth:
            return bluetoothSettingsEntry();
    }
    return std::nullopt;
}

}  // namespace ToolPermissions
