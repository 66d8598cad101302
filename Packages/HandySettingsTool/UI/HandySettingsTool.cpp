#include "HandySettingsTool/UI/HandySettingsTool.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "HandySettingsTool/Core/DesktopSettings.h"
#include "HandySettingsTool/Core/Unavailable.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/Views.h"

namespace {

std::string tr(const char* english) {
    return Bundle::module("HandySettingsTool").localized(english);
}

bool alert(const HandyViews::Confirmation& c) {
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(c.message));
    box.setInformativeText(QString::fromStdString(c.informative));
    QPushButton* go = box.addButton(QString::fromStdString(c.button), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(HandyViews::text("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(go);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == go;
}

}  // namespace

HandySettingsTool::HandySettingsTool(AppServices& services, HandySettingsServices own, std::unique_ptr<SettingsApplier> applier,
                                     Confirm confirm)
    : unavailable_(std::make_unique<NoPreferences>()),
      notifications_(services.notifications),
      confirm_(confirm ? std::move(confirm) : Confirm(&alert)) {
    if (!applier) {
        PreferencesStore& preferences = own.preferences ? *own.preferences : *unavailable_;
        auto settings = DesktopSettings::forThisDesktop(
            HandySetting::all(), [&preferences](const PreferenceKey& key) { return preferences.stores(key); });
        applier = std::make_unique<SettingsApplier>(std::move(settings), preferences, services.standardDefaults);
    }
    applier_ = std::move(applier);
    forward_ = applier_->changed.connect([this] { stateChanged.emit(); });
}

HandySettingsTool::~HandySettingsTool() {
    forward_.reset();
    applier_.reset();
}

std::string HandySettingsTool::name() const {
    return tr("Handy settings");
}

std::string HandySettingsTool::summary() const {
    return tr("Turn on the file manager settings you know from Windows, and go back with one click.");
}

ViewPtr HandySettingsTool::makeStatus() {
    if (AppEnvironment::isSandboxed()) {
        auto label = std::make_unique<StatusLabel>();
        label->setPlainText(
            ToolViews::filled(HandyViews::text("%lld settings, step by step"), {QString::number(applier_->settings().size())}));
        return makeView(std::move(label));
    }
    return makeView(HandyViews::makeHandyStatus(*applier_));
}

ViewPtr HandySettingsTool::makeControl() {
    auto button = std::make_unique<QPushButton>(HandyViews::text("Open"));
    QObject::connect(button.get(), &QPushButton::clicked, button.get(), [this] {
        notifications_.post(ShellNotifications::pellomarHidePanel);
        notifications_.post(ShellNotifications::pellomarOpenMain, id());
    });
    return makeView(std::move(button));
}

ViewPtr HandySettingsTool::makeMain() {
    if (AppEnvironment::isSandboxed()) return makeView(HandyViews::makeManualSettingsView(applier_->settings()));
    return makeView(HandyViews::makeHandySettingsView(*applier_, confirm_));
}

std::vector<std::string> HandySettingsTool::helpSteps() const {
    if (AppEnvironment::isSandboxed()) {
        return {tr("Each setting says what it does and where to change it in a few clicks."),
                tr("Or click Copy command and paste it in a terminal.")};
    }
    return {tr("Turn on the settings you want; each one says what it does and how it is now."),
            tr("Click Apply. Files takes the new settings at once; its windows stay open."),
            tr("Home and End already work as on Windows here: there is nothing to turn on."),
            tr("Back to my old settings undoes everything Pellomar Kit changed here.")};
}
