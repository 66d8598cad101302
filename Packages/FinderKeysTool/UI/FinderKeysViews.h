#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "FinderKeysTool/Core/FinderKeysController.h"

class QWidget;

// The views of the Finder keys. Each is built fresh over the tool's
// controller, redraws when the controller changes, and holds the controller,
// never the tool. Texts come from the module's own catalogue.
namespace FinderKeysViews {

struct Context {
    FinderKeysController& controller;
    // Shows where the user can allow the permission; none: the desktop has no such place.
    std::function<void()> openSystemSettings;
};

// "Off", "On in Files", "Waiting for the Accessibility permission", or that it
// does not work because the focus cannot be read.
QString statusText(const FinderKeysController& controller);

// The switch "File manager keys like Windows"; `compact`: small, its label hidden (still read out).
std::unique_ptr<QWidget> makeFinderKeysSwitch(const Context& context, bool compact);
// The one-line status, the waiting text in orange.
std::unique_ptr<QWidget> makeFinderKeysStatus(const Context& context);
// The tool's page in the main window: switch and status, the permission row, the key table.
std::unique_ptr<QWidget> makeMain(const Context& context);

}  // namespace FinderKeysViews
