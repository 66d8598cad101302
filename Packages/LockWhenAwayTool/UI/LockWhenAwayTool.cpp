/*
 * Wires the lock tool into the shell. The constructor builds one LockWhenAwayController over the
 * shared app services, using the tool's own bluetooth, locker, authorizer and clock when given and
 * a Fallbacks member for each one left null. It forwards the controller's changed signal to
 * stateChanged. start and stop set the running state and apply it, and stop also ends discovery.
 * Each make method wraps a LockViews widget over that same controller.
 */
#include "LockWhenAwayTool/UI/LockWhenAwayTool.h"

#include "LockWhenAwayTool/Core/LockTexts.h"
#include "LockWhenAwayTool/Core/Unavailable.h"
#include "LockWhenAwayTool/UI/LockViews.h"
#include "PellomarCore/Core/Workspace.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using LockTexts::localized;

namespace {}  // namespace

// Owns the objects used for any service that LockWhenAwayServices leaves null; NoBluetooth is
// built over the scheduler.
struct LockWhenAwayTool::Fallbacks {
    explicit Fallbacks(Scheduler& scheduler) : bluetooth(scheduler) {}
    NoBluetooth bluetooth;
    NoScreenLocker locker;
    NoBluetoothAuthorizer authorizer;
    SteadyClock clock;
};

LockWhenAwayTool::LockWhenAwayTool(AppServices& services, LockWhenAwayServices given)
    : PellomarTool(services.permissions),
      fallbacks_(std::make_unique<Fallbacks>(services.scheduler)),
      notifications_(services.notifications),
      workspace_(given.workspace) {
    // fallbacks_ is declared, and so initialized, before this body runs, so references to its
    // members are valid here.
    controller_ = std::make_unique<LockWhenAwayController>(LockWhenAwayController::Services{
        services.standardDefaults, given.bluetooth ? *given.bluetooth : fallbacks_->bluetooth,
        given.locker ? *given.locker : fallbacks_->locker, given.authorizer ? *given.authorizer : fallbacks_->authorizer,
        services.scheduler, given.clock ? *given.clock : fallbacks_->clock, services.sleep});
    changes_ = controller_->changed.connect([this] { stateChanged(); });
}

// The subscription is dropped before the controller, so no change reaches stateChanged during
// teardown; the controller then goes before fallbacks_, which it references.
LockWhenAwayTool::~LockWhenAwayTool() {
    changes_.reset();
    controller_.reset();
}

std::string LockWhenAwayTool::name() const {
    return localized("Lock when away");
}

std::string LockWhenAwayTool::summary() const {
    return localized("Lock your computer when your phone or watch is no longer near.");
}

std::vector<PermissionUse> LockWhenAwayTool::permissionUses() const {
    // The Bluetooth use is reported along with whether the switch is on.
    return {PermissionUse{ToolPermission::bluetooth, localized("See whether your phone or watch is near"), controller_->isOn()}};
}

void LockWhenAwayTool::start() {
    controller_->setRunning(true);
    controller_->apply();
}

void LockWhenAwayTool::stop() {
    controller_->setRunning(false);
    // Discovery is switched off as well, before apply.
    controller_->scanner().setDiscovering(false);
    controller_->apply();
}

std::vector<std::string> LockWhenAwayTool::helpSteps() const {
    return {localized("Pair your phone or watch with this computer in your Bluetooth settings first."),
            localized("In Settings, choose your phone or watch, how far it may go and how long to wait, then turn on Lock when "
                      "away."),
            localized("Walk away with the device and your computer locks. Unlock it as usual.")};
}

ViewPtr LockWhenAwayTool::makeStatus() {
    return makeView(LockViews::makeLockStatus(*controller_));
}

ViewPtr LockWhenAwayTool::makeControl() {
    return makeView(LockViews::makeLockSwitch(*controller_, true));
}

ViewPtr LockWhenAwayTool::makeMain() {
    LockMain::Actions actions;
    // Choose in Settings posts a request to open the settings, carrying this tool's id.
    actions.chooseInSettings = [this] { notifications_.post(ShellNotifications::pellomarOpenSettings, std::string(id())); };
    // openBluetoothSettings stays empty without a workspace or a desktop entry, which LockMain
    // shows as a disabled button.
    if (workspace_) {
        if (const auto entry = ToolPermissions::settingsDesktopEntry(ToolPermission::bluetooth)) {
            actions.openBluetoothSettings = [workspace = workspace_, entry = *entry] { workspace->launch(entry); };
        }
    }
    return makeView(std::make_unique<LockMain>(*controller_, std::move(actions)));
}

ViewPtr LockWhenAwayTool::makeSettings() {
    return makeView(std::make_unique<LockSettings>(*controller_));
}
