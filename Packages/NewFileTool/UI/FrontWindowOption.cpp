/*
 * Drives the front-window option: a global hotkey that, while the tool runs and the option is on,
 * asks the file manager which folder its front window shows, lets the user pick a file kind and
 * passes kind and folder to the create callback. The on/off flag and the shortcut are read from
 * and written back to the standard defaults. Every actual change of enabled, shortcut or refused
 * emits changed. The hotkey callback, the background permission check and the file manager's
 * answer each hold a weak copy of alive_ and do nothing once the destructor has cleared it.
 */
#include "NewFileTool/UI/FrontWindowOption.h"

#include "NewFileTool/Core/FileManager.h"
#include "NewFileTool/Core/NewFileTexts.h"
#include "NewFileTool/UI/NewFileViews.h"

using NewFileTexts::localized;

namespace {}  // namespace

FrontWindowOption::FrontWindowOption(AppServices& services, FileManager* fileManager, NewFileAlerts& alerts,
                                     const AppLookup* appLookup, Create create, ChooseKind chooseKind,
                                     BackgroundRunner& background)
    : services_(services),
      fileManager_(fileManager),
      alerts_(alerts),
      appLookup_(appLookup),
      create_(std::move(create)),
      chooseKind_(std::move(chooseKind)),
      background_(background),
      shortcutSetting_(shortcutKey, defaultShortcut(), services.standardDefaults),
      isEnabled_(services.standardDefaults.boolean(enabledKey).value_or(false)) {
    std::weak_ptr<bool> alive = alive_;
    hotKey_ = GlobalHotKey::make([this, alive] {
        // A press after destruction has begun does nothing.
        if (auto a = alive.lock(); a && *a) run();
    });
    // The value read is stored back: an absent key stores the default shortcut.
    setShortcut(shortcutSetting_.value());
}

FrontWindowOption::~FrontWindowOption() {
    *alive_ = false;
    // alive_ is cleared first, so callbacks already queued return without touching this object.
    hotKey_->unregister();
}

void FrontWindowOption::setShortcut(std::optional<Shortcut> shortcut) {
    // Computed before the assignment. Setting the same shortcut again still stores it and
    // re-registers it, but emits nothing.
    const bool differs = shortcut != shortcut_;
    shortcut_ = shortcut;
    shortcutSetting_.setValue(shortcut_);
    if (isRunning_) applyShortcut();
    if (differs) changed.emit();
}

void FrontWindowOption::applyShortcut() {
    // When the tool is not running or the option is off, the hotkey is given no shortcut.
    hotKey_->registerShortcut(isRunning_ && isEnabled_ ? shortcut_ : std::nullopt);
}

void FrontWindowOption::setEnabled(bool on) {
    // Written to the defaults even when unchanged. Registering is left to the callers, turnOn and
    // turnOff.
    services_.standardDefaults.set(enabledKey, on);
    if (on == isEnabled_) return;
    isEnabled_ = on;
    changed.emit();
}

void FrontWindowOption::setRefused(bool refused) {
    if (refused == isRefused_) return;
    isRefused_ = refused;
    changed.emit();
}

void FrontWindowOption::start() {
    // isRunning_ must be set before applyShortcut, or the shortcut would not be registered.
    isRunning_ = true;
    applyShortcut();
    refreshPermission();
}

void FrontWindowOption::stop() {
    isRunning_ = false;
    hotKey_->unregister();
}

void FrontWindowOption::refreshPermission() {
    // While the option is off, refused is cleared without asking. Otherwise only a status of
    // exactly -1743 counts as refused.
    if (!isEnabled_) return setRefused(false);
    setRefused(FinderAutomation::status(services_.permissions, false) == -1743);
}

void FrontWindowOption::turnOn() {
    const int choice =
        alerts_.run({NewFileAlerts::Alert::Style::informational,
                     localized("Allow Pellomar Kit to ask Files for the folder?"),
                     localized("To create a file in the front Files window, Pellomar Kit asks Files which folder that window "
                               "shows. Pellomar Kit uses it for nothing else."),
                     {localized("Continue"), localized("Cancel")}});
    // 0 is Continue. Cancel, or any other button index, leaves the option off.
    if (choice != 0) return;
    setEnabled(true);
    if (isRunning_) applyShortcut();
    // Whether the file manager may be asked; on the desktop this never prompts,
    // but the answer may wait for the bus, so it is taken off the main thread.
    std::weak_ptr<bool> alive = alive_;
    // Copied locally so that the background part reads neither this object nor its members.
    const PermissionServices permissions = services_.permissions;
    Scheduler& scheduler = services_.scheduler;
    background_.run([this, alive, permissions, &scheduler] {
        const std::int32_t status = FinderAutomation::status(permissions, true);
        // The result goes back to the main thread, and the alive check happens only there, before
        // any member is touched.
        scheduler.post([this, alive, status] {
            if (auto a = alive.lock(); !a || !*a) return;
            log_.info("Finder automation status %d", static_cast<int>(status));
            refreshPermission();
        });
    });
}

void FrontWindowOption::turnOff() {
    setEnabled(false);
    hotKey_->unregister();
    setRefused(false);
}

std::string FrontWindowOption::notPermittedHelp() {
    return localized(
        "Pellomar Kit cannot ask Files for the folder of its window on this desktop. The rest of Pellomar Kit works "
        "without it.");
}

void FrontWindowOption::run() {
    // While the option is off, a press does not even hide the panel.
    if (!isEnabled_) return;
    // Hidden before the asking_ check, so a second press still hides the panel.
    services_.notifications.post(ShellNotifications::pellomarHidePanel);
    // One question at a time: a second press while the answer is awaited does nothing.
    if (asking_) return;
    // With no file manager, the press is handled like a failed answer, so the user still sees an
    // alert.
    if (!fileManager_) return answered({FrontFolderResult::Case::failed, {}});
    asking_ = true;
    std::weak_ptr<bool> alive = alive_;
    fileManager_->frontWindowFolder([this, alive](FileManager::FrontWindowAnswer answer) {
        if (auto a = alive.lock(); !a || !*a) return;
        // Cleared only when an answer arrives. Until then, every further press returns at the
        // check above.
        asking_ = false;
        answered(FrontFolder::checked(answer.path, answer.errorNumber));
    });
}

void FrontWindowOption::answered(const FrontFolderResult& result) {
    switch (result.kind) {
        case FrontFolderResult::Case::folder: {
            // A successful answer refreshes the permission, so a refused state set earlier can
            // clear.
            refreshPermission();
            // Falls back to the views' lookup and chooser when none was given. Nothing is created
            // if no kind is chosen or create_ is empty.
            const auto kinds = FileKind::available(appLookup_ ? *appLookup_ : NewFileViews::noAppLookup());
            const auto chosen = chooseKind_ ? chooseKind_(kinds) : NewFileViews::chooseKind(kinds);
            if (chosen && create_) create_(*chosen, result.folder);
            return;
        }
        case FrontFolderResult::Case::noWindow:
            return tell("No Files window is open",
                        "Open the folder where the new file should go in a Files window, then try again.");
        case FrontFolderResult::Case::notAFolder:
            return tell("This Files window shows no folder",
                        "Open a folder in the front Files window (not Recents or search results), then try again.");
        case FrontFolderResult::Case::notPermitted:
            refreshPermission();
            return tellNotPermitted();
        case FrontFolderResult::Case::failed:
            return tell("Files did not answer", "Try again in a moment. If this keeps happening, restart Files.");
    }
}

void FrontWindowOption::tell(const char* message, const char* informativeText) {
    // The empty button list makes the alert show a single OK button.
    alerts_.run({NewFileAlerts::Alert::Style::informational, localized(message), localized(informativeText), {}});
}

void FrontWindowOption::tellNotPermitted() {
    alerts_.run({NewFileAlerts::Alert::Style::warning,
                 localized("Pellomar Kit may not ask Files for the folder"),
                 notPermittedHelp(),
                 {}});
}
