/*
 * Implements the switch, which turns a period off directly and, when turned on, opens a menu of
 * durations instead of starting anything. The menu opens from a zero-delay timer after the click
 * or key press has been handled, at a point chosen at that moment. After the menu's exec returns,
 * redraw sets the switch from the controller, so a dismissed menu or a refused start shows as off.
 * makeDurationMenu is static, so the tests can build and trigger the menu without a switch.
 */
#include "KeepAwakeTool/UI/KeepAwakeSwitch.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include "KeepAwakeTool/Core/KeepAwakeController.h"
#include "KeepAwakeTool/Core/KeepAwakeTexts.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using KeepAwakeTexts::localized;

namespace {
// Menu titles treat "&" as the mark of a shortcut letter: names from other
// programs show their ampersands as they are.
QString menuTitle(const std::string& name) {
    // For example "Nuts & Bolts" becomes "Nuts && Bolts", which the menu shows as "Nuts & Bolts".
    return QString::fromStdString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}
}  // namespace

KeepAwakeSwitch::KeepAwakeSwitch(KeepAwakeController& controller, SwitchButton::Size size, bool showLabel, QWidget* parent)
    : QWidget(parent), controller_(controller), button_(new SwitchButton(size, this)) {
    const QString label = uiText(localized("Keep this computer awake"));
    if (showLabel) button_->setText(label);
    button_->setAccessibleName(label);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    setFocusProxy(button_);
    redraw();
    connect(button_, &QAbstractButton::clicked, this, [this](bool on) { toggled(on); });
    keepWithWidget(*this, controller_.changed.connect([this] { redraw(); }));
}

void KeepAwakeSwitch::redraw() {
    const QSignalBlocker block(button_);
    // Stays checked while starting, so the switch does not flick off before the answer arrives;
    // the blocker keeps this from counting as a click.
    button_->setChecked(controller_.isOn() || controller_.isStarting());
}

void KeepAwakeSwitch::toggled(bool on) {
    if (!on) {
        controller_.turnOff();
        // Redraws even after turning off, in case the controller is still on or starting.
        redraw();
        return;
    }
    // The point is taken now, while it is known how the switch was turned on;
    // the menu opens once this click or key press has been handled.
    const QPoint at = menuPoint(button_->lastToggleByKey(), button_, QCursor::pos());
    // The switch may be destroyed before the timer fires; the QPointer turns the call into nothing
    // then.
    QPointer<KeepAwakeSwitch> self(this);
    QTimer::singleShot(0, this, [self, at] {
        if (self) self->showDurationMenu(at);
    });
}

QPoint KeepAwakeSwitch::menuPoint(bool byKey, const QWidget* focus, QPoint pointer) {
    // Key presses put the menu 4 pixels below the widget's bottom-left corner, in global
    // coordinates.
    if (byKey && focus) return focus->mapToGlobal(QPoint(0, focus->height())) + QPoint(0, 4);
    return pointer;
}

std::unique_ptr<QMenu> KeepAwakeSwitch::makeDurationMenu(KeepAwakeController& controller) {
    auto menu = std::make_unique<QMenu>();
    KeepAwakeController* c = &controller;
    // turnOn with no minutes is the indefinite period.
    menu->addAction(uiText(localized("Indefinitely")), [c] { c->turnOn(); });
    menu->addSeparator();
    menu->addAction(uiText(localized("15 minutes")), [c] { c->turnOn(15); });
    menu->addAction(uiText(localized("1 hour")), [c] { c->turnOn(60); });
    menu->addAction(uiText(localized("2 hours")), [c] { c->turnOn(120); });
    menu->addAction(uiText(localized("4 hours")), [c] { c->turnOn(240); });
    menu->addSeparator();
    menu->addAction(menuTitle(controller.untilChoiceText()), [c] { c->turnOnUntilTime(); });
    QMenu* apps = menu->addMenu(uiText(localized("While an app is running")));
    for (const auto& app : controller.apps().running()) {
        // The app is captured by value, so the action keeps it after the running list changes.
        QAction* item = apps->addAction(menuTitle(app.name), [c, app] {
            c->setWatchedApp(app);
            c->turnOnWhileAppRuns();
        });
        item->setCheckable(true);
        // Only an app whose whole WatchedApp value matches the watched one is checked.
        item->setChecked(controller.watchedApp() == app);
    }
    return menu;
}

void KeepAwakeSwitch::showDurationMenu(QPoint at) {
    auto menu = makeDurationMenu(controller_);
    QPointer<KeepAwakeSwitch> self(this);
    // Emitted before exec, so listeners can post work that runs inside the menu's loop.
    Q_EMIT menuShown(menu.get(), at);
    menu->exec(at);  // returns when the menu closes, chosen or dismissed
    // The switch may have gone while exec ran; otherwise redraw sets it from what the controller
    // really does.
    if (self) redraw();
}
