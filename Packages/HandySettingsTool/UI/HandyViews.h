#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "HandySettingsTool/Core/SettingsApplier.h"

// The views of Handy settings. Every view follows the applier and is drawn
// again when it changes; texts from the outside are shown as plain text.
namespace HandyViews {
struct Confirmation {
    std::string message;
    std::string informative;
    std::string button;
};
using Confirm = std::function<bool(const Confirmation&)>;

// "Now: off", "Now: on", "Now: off, turns on when you apply", "Now: on, turns off when you apply".
QString stateText(bool now, bool next);
// "1 change ready to apply" or "%lld changes ready to apply" while something is staged, else "%lld of %lld on".
QString statusText(const SettingsApplier& applier);

std::unique_ptr<QWidget> makeHandyStatus(SettingsApplier& applier);
// The direct edition's page: switches (those already so on this desktop shown
// on and fixed), Apply, Home/End (already so: text fields of GTK and Qt move
// to the line's start and end), the way back.
std::unique_ptr<QWidget> makeHandySettingsView(SettingsApplier& applier, Confirm confirm);
// The confined build's page: each setting's step and command, with a copy button.
std::unique_ptr<QWidget> makeManualSettingsView(const std::vector<HandySetting>& settings);
}  // namespace HandyViews
