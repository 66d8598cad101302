#include "KeepAwakeTool/UI/KeepAwakeTool.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "KeepAwakeTool/Core/KeepAwakeTexts.h"
#include "KeepAwakeTool/Core/UnavailablePowerAssertions.h"
#include "KeepAwakeTool/UI/KeepAwakeSettings.h"
#include "KeepAwakeTool/UI/KeepAwakeStatus.h"
#include "KeepAwakeTool/UI/KeepAwakeSwitch.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using KeepAwakeTexts::localized;

namespace {
QFont callout(QFont font) {
    font.setPointSizeF(font.pointSizeF() * 0.92);
    return font;
}
}  // namespace

struct KeepAwakeTool::Fallbacks {
    explicit Fallbacks(Scheduler& scheduler) : power(scheduler) {}
    UnavailablePowerAssertions power;
    NoRunningApps apps;
    LocalCalendar calendar;
};

KeepAwakeTool::KeepAwakeTool(AppServices& services) : fallbacks_(std::make_unique<Fallbacks>(services.scheduler)) {
    controller_ = std::make_unique<KeepAwakeController>(
        services.powerAssertions ? *services.powerAssertions : fallbacks_->power, services.clock,
        services.runningApps ? *services.runningApps : fallbacks_->apps, services.standardDefaults, services.scheduler,
        services.calendar ? *services.calendar : fallbacks_->calendar);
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
    return controller_->isOn() ? MenuBarIndicator::filled : MenuBarIndicator::none;
}

std::vector<std::string> KeepAwakeTool::helpSteps() const {
    return {localized("Turn on Keep this computer awake, in the tray panel or here, and choose how long."),
            localized("Choose a time or While an app is running to let it stop by itself."),
            localized("The tray icon is filled while your computer is kept awake. Turn the switch off to stop.")};
}

ViewPtr KeepAwakeTool::makeStatus() {
    return makeView(std::make_unique<KeepAwakeStatus>(*controller_));
}

ViewPtr KeepAwakeTool::makeControl() {
    return makeView(std::make_unique<KeepAwakeSwitch>(*controller_, SwitchButton::Size::small, false));
}

ViewPtr KeepAwakeTool::makeMain() {
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("KeepAwakeMain"));
    auto* outer = new QVBoxLayout(page.get());
    auto* section = new QGroupBox;
    auto* column = new QVBoxLayout(section);
    column->addWidget(new KeepAwakeSwitch(*controller_, SwitchButton::Size::regular, true));
    auto* status = new KeepAwakeStatus(*controller_);
    status->setFont(callout(status->font()));
    column->addWidget(status);
    outer->addWidget(section);
    auto* footer = new QLabel;
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    footer->setText(QString::fromStdString(localized("Keep awake stops automatically when you quit Pellomar Kit.")));
    footer->setFont(callout(footer->font()));
    QPalette p = footer->palette();
    QColor secondary = p.color(QPalette::WindowText);
    secondary.setAlphaF(0.6f);
    p.setColor(QPalette::WindowText, secondary);
    footer->setPalette(p);
    outer->addWidget(footer);
    outer->addStretch();
    return makeView(std::move(page));
}

ViewPtr KeepAwakeTool::makeSettings() {
    return makeView(std::make_unique<KeepAwakeSettings>(*controller_));
}
