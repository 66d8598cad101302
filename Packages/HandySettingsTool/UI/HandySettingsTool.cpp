/*
 * Builds the shell's tool around a lazily made SettingsApplier. The constructor settles the
 * preferences store (the given one, or a NoPreferences the tool owns) and the confirmation (the
 * given one, or a modal question box). applier() makes the applier on first call, and adopt() is
 * the one place an applier is installed: it forwards the applier's changes as stateChanged and
 * replays a stop() that came earlier. At each call, makeStatus, makeMain and helpSteps pick the
 * confined form (counts, manual steps) or the direct form (switches, Apply) from confined_.
 */
#include "HandySettingsTool/UI/HandySettingsTool.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "HandySettingsTool/Core/DesktopSettings.h"
#include "HandySettingsTool/Core/HandyTexts.h"
#include "HandySettingsTool/Core/Unavailable.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/UI/AlertTitle.h"
#include "PellomarCore/UI/SecondaryWindows.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using HandyTexts::localized;

namespace {

// The confirmation stands alone (no window of the program is open behind it
// when it comes from the panel), and is not a task of its own.
bool alert(const HandyViews::Confirmation& c, ProgramWindows* windows) {
    // exec() blocks until the user answers; Escape and closing the box pick the cancel button, so
    // only a click on the accept button returns true.
    QMessageBox box;
    SecondaryWindows::keepOutOfTaskbars(box, windows);
    box.setIcon(QMessageBox::Question);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(c.message));
    box.setInformativeText(QString::fromStdString(c.informative));
    QPushButton* go = box.addButton(QString::fromStdString(c.button), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(uiText(localized("Cancel")), QMessageBox::RejectRole);
    box.setDefaultButton(go);
    box.setEscapeButton(cancel);
    AlertTitle::fit(box);
    box.exec();
    return box.clickedButton() == go;
}

}  // namespace

// unavailable_ is declared before preferences_, so it already exists when preferences_ falls back
// to it, and the fallback store lives as long as the tool.
HandySettingsTool::HandySettingsTool(AppServices& services, HandySettingsServices own, std::unique_ptr<SettingsApplier> applier,
                                     Confirm confirm)
    : unavailable_(std::make_unique<NoPreferences>()),
      preferences_(own.preferences ? own.preferences : unavailable_.get()),
      standardDefaults_(services.standardDefaults),
      scheduler_(services.scheduler),
      notifications_(services.notifications),
      confirm_(confirm ? std::move(confirm) : Confirm([windows = services.programWindows](const HandyViews::Confirmation& c) {
          // The default confirmation captures the program's windows so that the alert can keep
          // itself out of taskbars.
          return alert(c, windows);
      })),
      confined_(services.confined) {
    // A given applier is installed now; otherwise applier() makes one on its first call.
    if (applier) adopt(std::move(applier));
}

// The applier reads the desktop's settings as it is made, so it is made when
// first needed (the tool's page or status shown), not at the program's start.
SettingsApplier& HandySettingsTool::applier() {
    if (!applier_) {
        PreferencesStore& preferences = *preferences_;
        // The catalogue is filtered for this desktop with a predicate that asks the tool's store
        // whether it keeps each key.
        auto settings = DesktopSettings::forThisDesktop(
            HandySetting::all(), [&preferences](const PreferenceKey& key) { return preferences.stores(key); });
        adopt(std::make_unique<SettingsApplier>(std::move(settings), preferences, standardDefaults_, scheduler_));
    }
    return *applier_;
}

void HandySettingsTool::adopt(std::unique_ptr<SettingsApplier> applier) {
    applier_ = std::move(applier);
    // The subscription is held in forward_; while it is held, every change of the applier is
    // re-emitted as the tool's stateChanged.
    forward_ = applier_->changed.connect([this] { stateChanged.emit(); });
    // If stop() came before this applier existed, the new applier is told at once that the main
    // loop is ending.
    if (stopped_) applier_->mainLoopEnds();
}

void HandySettingsTool::start() {
    // Cleared first, so that an applier made after a restart is not told the loop ends.
    stopped_ = false;
    if (applier_) applier_->mainLoopRuns();
}

// At quit no main loop brings the store's answer for a snapshot that waits:
// it is acted on as it comes, within the quit's last write of the settings.
void HandySettingsTool::stop() {
    stopped_ = true;
    if (applier_) applier_->mainLoopEnds();
}

HandySettingsTool::~HandySettingsTool() {
    // The forwarding subscription goes before the applier that owns the signal, and both go while
    // the store preferences_ may point at still exists.
    forward_.reset();
    applier_.reset();
}

std::string HandySettingsTool::name() const {
    return localized("Handy settings");
}

std::string HandySettingsTool::summary() const {
    return localized("Turn on the file manager settings you know from Windows, and go back with one click.");
}

ViewPtr HandySettingsTool::makeStatus() {
    // The confined edition shows only how many settings there are, as steps to take by hand.
    if (confined_) {
        auto label = std::make_unique<StatusLabel>();
        label->setPlainText(
            ToolViews::filled(uiText(localized("%lld settings, step by step")), {QString::number(applier().settings().size())}));
        return makeView(std::move(label));
    }
    return makeView(HandyViews::makeHandyStatus(applier()));
}

ViewPtr HandySettingsTool::makeControl() {
    auto button = std::make_unique<QPushButton>(uiText(localized("Open")));
    QObject::connect(button.get(), &QPushButton::clicked, button.get(), [this] {
        // The panel is hidden first, then the shell is asked to open this tool's main page by its
        // id.
        notifications_.post(ShellNotifications::pellomarHidePanel);
        notifications_.post(ShellNotifications::pellomarOpenMain, id());
    });
    return makeView(std::move(button));
}

ViewPtr HandySettingsTool::makeMain() {
    // The confined page lists the settings with manual steps and commands and never asks for
    // confirmation.
    if (confined_) return makeView(HandyViews::makeManualSettingsView(applier().settings()));
    return makeView(HandyViews::makeHandySettingsView(applier(), confirm_));
}

std::vector<std::string> HandySettingsTool::helpSteps() const {
    if (confined_) {
        return {localized("Each setting says what it does and where to change it in a few clicks."),
                localized("Or click Copy command and paste it in a terminal.")};
    }
    return {localized("Turn on the settings you want; each one says what it does and how it is now."),
            localized("Click Apply. Files takes the new settings at once; its windows stay open."),
            localized("Home and End already work as on Windows here: there is nothing to turn on."),
            localized("Back to my old settings undoes everything Pellomar Kit changed here.")};
}
