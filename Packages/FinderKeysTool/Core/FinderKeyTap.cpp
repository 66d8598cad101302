#include "FinderKeysTool/Core/FinderKeyTap.h"

#include "PellomarCore/Core/ToolPermission.h"

FinderKeyTap::FinderKeyTap(Ports ports) : ports_(ports) {}

// The tap calls back into this object: it must never outlive it.
FinderKeyTap::~FinderKeyTap() {
    remove();
}

bool FinderKeyTap::install() {
    if (installed_) return true;
    if (!ports_.tap.create([this](const KeyTapEvent& event) { return handle(event); })) {
        log_.info("Finder keys: tap not allowed yet");
        return false;
    }
    installed_ = true;
    updateFront(ports_.activation.frontmost());
    activation_ = ports_.activation.observe([this](std::optional<RunningApplication> application) { updateFront(application); });
    log_.info("Finder keys: tap on");
    return true;
}

void FinderKeyTap::remove() {
    if (!installed_) return;
    ports_.tap.destroy();
    activation_.reset();
    installed_ = false;
    finderPID_.reset();
    pressed_.clear();
    log_.info("Finder keys: tap off");
}

void FinderKeyTap::updateFront(const std::optional<RunningApplication>& application) {
    if (application && application->bundleIdentifier == FinderAutomation::finderBundleIdentifier) {
        finderPID_ = application->processIdentifier;
        ports_.focus.prepare();
    } else {
        finderPID_.reset();
    }
    ports_.tap.setListening(finderPID_.has_value());
}

std::optional<KeyStroke> FinderKeyTap::handle(const KeyTapEvent& event) {
    switch (event.type) {
        case KeyTapEvent::Type::tapDisabled:
            if (installed_) ports_.tap.enable();
            log_.info("Finder keys: tap turned back on");
            return std::nullopt;
        case KeyTapEvent::Type::keyDown: {
            // Decided from the code, the flags and the front program alone
            // before the focus is asked, so other keys never wait.
            if (!finderPID_) return std::nullopt;
            if (event.stroke.flags & FinderKeyMap::modifierMask) return std::nullopt;
            const auto stroke = FinderKeyMap::replacement(event.stroke.keyCode);
            if (!stroke) return std::nullopt;
            if (focusUsesKeys(ports_.focus.read(*finderPID_))) return std::nullopt;
            pressed_[event.stroke.keyCode] = *stroke;  // an auto-repeat replaces the earlier entry
            return stroke;
        }
        case KeyTapEvent::Type::keyUp: {
            // A rewritten key-down is always followed by its rewritten key-up,
            // whatever came to the front or was pressed in between.
            const auto entry = pressed_.find(event.stroke.keyCode);
            if (entry == pressed_.end()) return std::nullopt;
            const KeyStroke stroke = entry->second;
            pressed_.erase(entry);
            return stroke;
        }
    }
    return std::nullopt;
}

bool FinderKeyTap::focusUsesKeys(const FocusReadings& readings) {
    if (!readings.focusReadable) return true;
    if (!readings.role) return true;
    if (readings.selectedTextRangeSettable.value_or(false)) return true;
    if (FinderKeyMap::textRoles().count(*readings.role)) return true;
    if (readings.windowSubrole && FinderKeyMap::dialogSubroles().count(*readings.windowSubrole)) return true;
    return false;
}
