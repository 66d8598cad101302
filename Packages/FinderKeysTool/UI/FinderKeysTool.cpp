/*
 * Adapts a key tap and its controller to the shell's tool interface. The constructor builds the
 * tap over the ports given, using the members of Fallbacks for any left empty. It then builds the
 * controller over the tap, the standard defaults, the scheduler and a permission check, and
 * re-emits the controller's changed signal as stateChanged. Views, help, diagnostics, start and
 * stop all go to the controller. The destructor releases members in an order that keeps each one's
 * dependencies alive until it is gone.
 */
#include "FinderKeysTool/UI/FinderKeysTool.h"

#include <QWidget>

#include "FinderKeysTool/Core/FinderKeysTexts.h"
#include "FinderKeysTool/Core/Unavailable.h"
#include "FinderKeysTool/UI/FinderKeysViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using FinderKeysTexts::localized;

namespace {}  // namespace

// What the tool uses where the session offers no key tap: a tap that is
// always refused, no front program and a focus that cannot be read.
struct FinderKeysTool::Fallbacks {
    NoKeyTap tap;
    NoActivation activation;
    NoFocus focus;
};

// Members are initialised in the header's declaration order, which this list relies on. fallbacks_
// must exist before the tap's ports bind references to its members, and tap_ before the controller
// takes *tap_. The init-capture copies services.permissions into the check by value.
FinderKeysTool::FinderKeysTool(AppServices& services, FinderKeysServices own, std::function<void()> openSystemSettings)
    : PellomarTool(services.permissions),
      fallbacks_(std::make_unique<Fallbacks>()),
      tap_(std::make_unique<FinderKeyTap>(FinderKeyTap::Ports{own.tap ? *own.tap : fallbacks_->tap,
                                                              own.activation ? *own.activation : fallbacks_->activation,
                                                              own.focus ? *own.focus : fallbacks_->focus})),
      controller_(std::make_unique<FinderKeysController>(
          FinderKeysController::Ports{services.standardDefaults, services.scheduler, *tap_,
                                      // The desktop has no question to ask: an X11 session with XTEST allows it, or nothing does.
                                      [permissions = services.permissions](bool) {
                                          // The bool argument is ignored. The answer is only
                                          // whether the accessibility permission is granted.
                                          return ToolPermissions::isGranted(ToolPermission::accessibility, permissions);
                                      }})),
      openSystemSettings_(std::move(openSystemSettings)),
      forward_(controller_->changed.connect([this] { stateChanged.emit(); })) {}

// The controller (and its retry timer) first, then the tap, which it removes,
// then the stand-ins it may use.
FinderKeysTool::~FinderKeysTool() {
    // The subscription goes first, while the signal it is attached to still exists, so nothing the
    // controller emits while being torn down reaches stateChanged.
    forward_.reset();
    controller_.reset();
    tap_.reset();
    fallbacks_.reset();
}

std::string FinderKeysTool::name() const {
    return localized("File manager keys like Windows");
}

std::string FinderKeysTool::summary() const {
    return localized("Backspace moves the selection to the Trash in Files, as Delete does.");
}

std::vector<PermissionUse> FinderKeysTool::permissionUses() const {
    // The use is reported as active whenever the switch is on, whether or not the permission is
    // granted.
    return {PermissionUse{ToolPermission::accessibility, localized("File manager keys like Windows"), controller_->isOn()}};
}

ViewPtr FinderKeysTool::makeStatus() {
    // Each view gets a fresh Context holding a reference to the controller and a copy of the
    // settings callback.
    return makeView(FinderKeysViews::makeFinderKeysStatus({*controller_, openSystemSettings_}));
}

ViewPtr FinderKeysTool::makeControl() {
    // true asks for the compact switch.
    return makeView(FinderKeysViews::makeFinderKeysSwitch({*controller_, openSystemSettings_}, true));
}

ViewPtr FinderKeysTool::makeMain() {
    return makeView(FinderKeysViews::makeMain({*controller_, openSystemSettings_}));
}

std::vector<std::string> FinderKeysTool::helpSteps() const {
    return {
        localized("Turn on File manager keys like Windows. In an X11 session there is nothing to allow."),
        localized(
            "In Files, Backspace now moves the selection to the Trash, as Delete does; Return opens and F2 renames as before."),
        localized("On a laptop, hold Fn for F2, unless your function keys are set as standard keys.")};
}

// Three fixed phrases joined by ", ", for example "switched on, may not read keys, not watching
// keys".
std::optional<std::string> FinderKeysTool::diagnosticDetail() const {
    return std::string(controller_->isOn() ? "switched on" : "switched off") + ", " +
           (controller_->isTrusted() ? "may read keys" : "may not read keys") + ", " +
           (controller_->isActive() ? "watching keys" : "not watching keys");
}
