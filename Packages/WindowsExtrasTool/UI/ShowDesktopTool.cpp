#include "WindowsExtrasTool/UI/ShowDesktopTool.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"
#include "WindowsExtrasTool/Core/ExtrasTexts.h"

using ExtrasTexts::localized;

const Shortcut ShowDesktopTool::defaultShortcut{
    2, Shortcut::Modifiers::control | Shortcut::Modifiers::option | Shortcut::Modifiers::command};

ShowDesktopTool::ShowDesktopTool(std::unique_ptr<ShowDesktopController> controller, AppServices& services)
    : controller_(std::move(controller)),
      notifications_(services.notifications),
      layout_(services.keyboardLayout),
      windowManager_(services.windowSystem),
      shortcutSetting_("showDesktop.shortcut", defaultShortcut, services.standardDefaults) {
    // The shortcut, pressed while the panel is open, closes it as the panel's button does.
    hotKey_ = GlobalHotKey::make([this] { showFromPanel(); });
    watches_.add(controller_->changed.connect([this] { stateChanged.emit(); }));
    watches_.add(hotKey_->isTakenChanged.connect([this](bool) { stateChanged.emit(); }));
    watches_.add(windowManager_.changed.connect([this] { stateChanged.emit(); }));
    // Written back at once, so the stored key holds the shortcut from the first launch on.
    setShortcut(shortcutSetting_.value());
}

ShowDesktopTool::~ShowDesktopTool() {
    // The key's action calls into this tool: it must not outlive it.
    hotKey_->unregister();
}

std::string ShowDesktopTool::name() const {
    return localized("Show desktop");
}

std::string ShowDesktopTool::summary() const {
    return localized("Move all windows aside with one key, and back again, as with Win+D.");
}

std::vector<std::string> ShowDesktopTool::helpSteps() const {
    return {localized("Click Show desktop, or press the shortcut you set in Settings, to move all windows aside."),
            localized("Click or press it again to bring your windows back.")};
}

void ShowDesktopTool::setShortcut(const std::optional<Shortcut>& shortcut) {
    shortcut_ = shortcut;
    shortcutSetting_.setValue(shortcut);
    if (isRunning_) hotKey_->registerShortcut(shortcut_);
    stateChanged.emit();
}

void ShowDesktopTool::start() {
    isRunning_ = true;
    hotKey_->registerShortcut(shortcut_);
    controller_->start();
}

void ShowDesktopTool::stop() {
    isRunning_ = false;
    hotKey_->unregister();
    controller_->stop();
}

void ShowDesktopTool::showFromPanel() {
    notifications_.post(ShellNotifications::pellomarHidePanel);
    controller_->toggle();
}

ViewPtr ShowDesktopTool::makeStatus() {
    return makeShowDesktopStatus();
}

ViewPtr ShowDesktopTool::makeShowDesktopStatus() {
    windowManager_.refresh();  // the status names the order of the keys where it matters
    return ToolViews::makeStatus(
        [this]() -> ToolViews::StatusLine {
            if (auto problem = controller_->problemText()) return {QString::fromStdString(*problem), true, true};
            if (!shortcut_) return {uiText(localized("Press again for your windows")), false};
            // Short enough for the panel's narrow status, with the shortcut
            // first: a status that is cut all the same keeps its first word.
            const QString keys = QString::fromStdString(shortcut_->text(layout_));
            const QString line = ToolViews::filled(uiText(localized("%@ brings windows back")), {keys});
            if (!needsSuperFirst(shortcut_, windowManager_.value())) return {line, false};
            // Where the window manager needs Super pressed first, the narrow
            // panel keeps the keys and that order, and leaves out what they do.
            return {ToolViews::filled(uiText(localized("%@ (with IceWM, press Super first)")), {line}), false, false,
                    ToolViews::filled(uiText(localized("%@ (press Super first)")), {keys})};
        },
        stateChanged);
}

ViewPtr ShowDesktopTool::makeControl() {
    QAbstractButton* button = ToolViews::makeSmallButton(uiText(localized("Show desktop")), [this] { showFromPanel(); });
    button->setObjectName(QStringLiteral("showDesktopButton"));
    return makeView(std::unique_ptr<QAbstractButton>(button));
}

ViewPtr ShowDesktopTool::makeMain() {
    auto page = std::make_unique<ToolViews::FormView>();
    page->setObjectName(QStringLiteral("ShowDesktopMain"));
    QVBoxLayout* section =
        page->addSection({}, uiText(localized("Works like your desktop’s own Show Desktop and needs no permission.")));
    QAbstractButton* button = ToolViews::makeSmallButton(uiText(localized("Show desktop")), [this] { controller_->toggle(); });
    button->setObjectName(QStringLiteral("showDesktopButton"));
    section->addLayout(ToolViews::titleRow(uiText(localized("Show desktop")), adoptView(makeShowDesktopStatus()), button));
    return makeView(std::move(page));
}

ViewPtr ShowDesktopTool::makeSettings() {
    return makeShowDesktopSettings();
}

ViewPtr ShowDesktopTool::makeShowDesktopSettings() {
    windowManager_.refresh();
    auto page = std::make_unique<ToolViews::FormView>();
    page->setObjectName(QStringLiteral("ShowDesktopSettings"));
    QVBoxLayout* section = page->addSection();
    section->addLayout(ToolViews::shortcutRow(
        uiText(localized("Shortcut to show the desktop")), [this] { return shortcut_; },
        [this](const std::optional<Shortcut>& s) { setShortcut(s); }, *hotKey_, layout_, windowManager_));
    return makeView(std::move(page));
}
