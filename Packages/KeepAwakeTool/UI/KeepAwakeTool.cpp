/*
 * Implements the Keep awake tool: its texts, its menu bar indicator and the views it makes, all
 * sharing one KeepAwakeController. Built from app services, the tool fills any missing adapter
 * from its own Fallbacks, which it owns, so the controller's references stay valid as long as the
 * tool. Both constructors forward the controller's changed signal to stateChanged. Each view
 * factory builds a fresh widget on the same controller.
 */
#include "KeepAwakeTool/UI/KeepAwakeTool.h"

#include <QVBoxLayout>

#include "KeepAwakeTool/Core/KeepAwakeTexts.h"
#include "KeepAwakeTool/Core/Unavailable.h"
#include "KeepAwakeTool/UI/KeepAwakeSettings.h"
#include "KeepAwakeTool/UI/KeepAwakeStatus.h"
#include "KeepAwakeTool/UI/KeepAwakeSwitch.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using KeepAwakeTexts::localized;

namespace {}  // namespace

struct KeepAwakeTool::Fallbacks {
    explicit Fallbacks(Scheduler& scheduler) : power(scheduler) {}
    NoPowerAssertions power;
    NoRunningApps apps;
    LocalCalendar calendar;
};

KeepAwakeTool::KeepAwakeTool(AppServices& services, KeepAwakeServices own)
    : fallbacks_(std::make_unique<Fallbacks>(services.scheduler)) {
    controller_ =
        std::make_unique<KeepAwakeController>(own.powerAssertions ? *own.powerAssertions : fallbacks_->power, services.clock,
                                              own.runningApps ? *own.runningApps : fallbacks_->apps, services.standardDefaults,
                                              services.scheduler, services.calendar ? *services.calendar : fallbacks_->calendar);
    // Forwards every controller change to the tool's own stateChanged.
    changes_ = controller_->changed.connect([this] { stateChanged(); });
}

KeepAwakeTool::KeepAwakeTool(std::unique_ptr<KeepAwakeController> controller)
    : controller_(std::move(controller)), changes_(controller_->changed.connect([this] { stateChanged(); })) {}

KeepAwakeTool::~KeepAwakeTool() = default;

std::string KeepAwakeTool::name() const {
    return localized("Keep awake");
}

std::string KeepAwakeTool::summary() const {
    return localized("Stop your computer from going to sleep, for as long as you need.");
}

MenuBarIndicator KeepAwakeTool::menuBarIndicator() const {
    // Filled only while on; a start that has not been answered yet still shows none.
    return controller_->isOn() ? MenuBarIndicator::filled : MenuBarIndicator::none;
}

std::vector<std::string> KeepAwakeTool::helpSteps() const {
    return {localized("Turn on Keep this computer awake, in the tray panel or here, and choose how long."),
            localized("Choose a time or While an app is running to let it stop by itself."),
            localized("The tray icon is filled while your computer is kept awake. Turn the switch off to stop.")};
}

ViewPtr KeepAwakeTool::makeStatus() {
    return makeView(makeKeepAwakeStatus(*controller_));
}

ViewPtr KeepAwakeTool::makeControl() {
    return makeView(std::make_unique<KeepAwakeSwitch>(*controller_, SwitchButton::Size::small, false));
}

ViewPtr KeepAwakeTool::makeMain() {
    auto page = std::make_unique<ToolViews::FormView>();
    page->setObjectName(QStringLiteral("KeepAwakeMain"));
    // A section with no title, carrying the note about quitting.
    QVBoxLayout* section = page->addSection({}, uiText(localized("Keep awake stops automatically when you quit Pellomar Kit.")));
    section->addWidget(new KeepAwakeSwitch(*controller_, SwitchButton::Size::regular, true));
    // Released to the section layout, which parents the widget and so owns it.
    QWidget* status = makeKeepAwakeStatus(*controller_).release();
    ToolViews::setTextStyle(*status, ToolViews::TextStyle::footnote);
    ToolViews::markAsSecondary(*status);
    section->addWidget(status);
    return makeView(std::move(page));
}

ViewPtr KeepAwakeTool::makeSettings() {
    return makeView(std::make_unique<KeepAwakeSettings>(*controller_));
}
