/*
 * Sends the toggle notification through the messenger, records whether it failed, and offers a
 * localized message while it has.
 */
#include "WindowsExtrasTool/Core/ShowDesktopController.h"

#include "WindowsExtrasTool/Core/ExtrasTexts.h"

void ShowDesktopController::toggle() {
    failed_ = !dock_->send(notification);
    changed.emit();
}

std::optional<std::string> ShowDesktopController::problemText() const {
    if (!failed_) return std::nullopt;
    return ExtrasTexts::localized("Could not show the desktop. Try again.");
}
