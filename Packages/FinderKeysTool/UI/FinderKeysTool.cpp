#include "FinderKeysTool/UI/FinderKeysTool.h"

#include <QWidget>

#include "FinderKeysTool/Core/FinderKeysServices.h"
#include "FinderKeysTool/Core/FinderKeysTexts.h"
#include "FinderKeysTool/UI/FinderKeysViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using FinderKeysTexts::localized;

namespace {}  // namespace

// What the tool uses where the session offers no key tap: a tap that is
// always refused, no front program and a focus that cannot be read.
struct FinderKeysTool::Unavailable {
    struct NoTap final : KeyTap {
        bool create(Handler) override { return false; }
        void enable() override {}
        void destroy() override {}
        void setListening(bool) override {}
    };
    struct NoActivation final : ApplicationActivation {
        std::optional<RunningApplication> frontmost() const override { return std::nullopt; }
        Subscription observe(std::function<void(std::optional<RunningApplication>)>) override { return {}; }
    };
    struct NoFocus final : FocusInspector {
        FocusReadings read(std::int32_t) override { return {}; }
        bool isAvailable() const override { return false; }
    };
    NoTap tap;
    NoActivation activation;
    NoFocus focus;
};

FinderKeysTool::FinderKeysTool(AppServices& services, std::function<void()> openSystemSettings)
    : PellomarTool(services.permissions),
      unavailable_(std::make_unique<Unavailable>()),
      tap_(std::make_unique<FinderKeyTap>(
          services.finderKeys
              ? FinderKeyTap::Ports{services.finderKeys->tap, services.finderKeys->activation, services.finderKeys->focus}
              : FinderKeyTap::Ports{unavailable_->tap, unavailable_->activation, unavailable_->focus})),
      controller_(std::make_unique<FinderKeysController>(
          FinderKeysController::Ports{services.standardDefaults, services.scheduler, *tap_,
                                      // The desktop has no question to ask: an X11 session with XTEST allows it, or nothing does.
                                      [permissions = services.permissions](bool) {
                                          return ToolPermissions::isGranted(ToolPermission::accessibility, permissions);
                                      }})),
      openSystemSettings_(std::move(openSystemSettings)),
      forward_(controller_->changed.connect([this] { stateChanged.emit(); })) {}

// The controller (and its retry timer) first, then the tap, which it removes,
// then the stand-ins it may use.
FinderKeysTool::~FinderKeysTool() {
    forward_.reset();
    controller_.reset();
    tap_.reset();
    unavailable_.reset();
}

std::string FinderKeysTool::name() const {
    return localized("File manager keys like Windows");
}

std::string FinderKeysTool::summary() const {
    return localized("Return opens, F2 renames and Delete moves to the Bin, as in Windows Explorer.");
}

std::vector<PermissionUse> FinderKeysTool::permissionUses() const {
    return {PermissionUse{ToolPermission::accessibility, localized("File manager keys like Windows"), controller_->isOn()}};
}

ViewPtr FinderKeysTool::makeStatus() {
    return makeView(FinderKeysViews::makeStatus({*controller_, openSystemSettings_}));
}

ViewPtr FinderKeysTool::makeControl() {
    return makeView(FinderKeysViews::makeSwitch({*controller_, openSystemSettings_}, true));
}

ViewPtr FinderKeysTool::makeMain() {
    return makeView(FinderKeysViews::makeMain({*controller_, openSystemSettings_}));
}

std::vector<std::string> FinderKeysTool::helpSteps() const {
    return {localized("Turn on File manager keys like Windows. In an X11 session there is nothing to allow."),
            localized("In Files, press Return to open, F2 to rename and Delete to move to the Bin."),
            localized("On a laptop, hold Fn for F2, unless your function keys are set as standard keys.")};
}

std::optional<std::string> FinderKeysTool::diagnosticDetail() const {
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    return "on: " + flag(controller_->isOn()) + ", trusted: " + flag(controller_->isTrusted()) +
           ", tap: " + flag(controller_->isActive());
}
