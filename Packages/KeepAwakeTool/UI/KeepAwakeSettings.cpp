/*
 * Builds the settings page, with a switch for keeping the screen on and a time field for the Until
 * time; both write to the controller and are redrawn from its changed signal. While the page is
 * shown, it filters every application event: Return, Enter or Escape in the time field, or a left
 * click on another widget in the same window, takes focus out of the field. Hiding or destroying
 * the page removes the filter. redraw blocks the widgets' signals so that showing the controller's
 * values does not write them back.
 */
#include "KeepAwakeTool/UI/KeepAwakeSettings.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "KeepAwakeTool/Core/KeepAwakeController.h"
#include "KeepAwakeTool/Core/KeepAwakeTexts.h"
#include "PellomarCore/UI/SwitchButton.h"
#include "PellomarCore/UI/TimeOfDayText.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using KeepAwakeTexts::localized;

KeepAwakeSettings::KeepAwakeSettings(KeepAwakeController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), screen_(new SwitchButton(SwitchButton::Size::regular)), time_(new QTimeEdit) {
    setObjectName(QStringLiteral("KeepAwakeSettings"));
    auto* outer = new QVBoxLayout(this);
    auto* section = new QGroupBox;
    auto* form = new QFormLayout(section);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    screen_->setText(uiText(localized("Keep the screen on too")));
    // The accessible name reuses the visible text.
    screen_->setAccessibleName(screen_->text());
    form->addRow(screen_);
    TimeOfDayText::setUpEdit(*time_);
    time_->setAccessibleName(uiText(localized("Until")));
    form->addRow(uiText(localized("Until")), time_);
    outer->addWidget(section);
    outer->addStretch();

    // Fills the widgets before their signals are connected, so the first values are not sent back
    // to the controller.
    redraw();
    connect(screen_, &QAbstractButton::clicked, this, [this](bool on) { controller_.setKeepScreenOn(on); });
    connect(time_, &QTimeEdit::timeChanged, this, [this](QTime t) {
        // An invalid time falls back to 17:00 instead of reaching the controller.
        if (!t.isValid()) t = QTime(17, 0);
        controller_.setUntilTime({t.hour(), t.minute()});
    });
    // Redraws on each controller change; the subscription is handed to keepWithWidget along with
    // this page.
    keepWithWidget(*this, controller_.changed.connect([this] { redraw(); }));
}

// Removes the filter when the page is destroyed while it is still shown.
KeepAwakeSettings::~KeepAwakeSettings() {
    watchTimeFocus(false);
}

void KeepAwakeSettings::redraw() {
    const QSignalBlocker blockScreen(screen_);
    screen_->setChecked(controller_.keepScreenOn());
    // The field shows today's moment of the set time, as the clock will read it.
    const int minutes = controller_.calendar().minutesOfDay(controller_.untilTimeToday());
    const QTime shown(minutes / 60, minutes % 60);
    // Only hour and minute are compared, and the field is left alone when they match, so an edit
    // in progress is not reset.
    if (time_->time().hour() != shown.hour() || time_->time().minute() != shown.minute()) {
        const QSignalBlocker blockTime(time_);
        time_->setTime(shown);
    }
}

void KeepAwakeSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchTimeFocus(true);
}

void KeepAwakeSettings::hideEvent(QHideEvent* event) {
    watchTimeFocus(false);
    QWidget::hideEvent(event);
}

void KeepAwakeSettings::watchTimeFocus(bool on) {
    // Repeated calls do nothing, and nothing is installed when there is no application object.
    if (on == watching_ || !qApp) return;
    watching_ = on;
    if (on) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool KeepAwakeSettings::eventFilter(QObject* watched, QEvent* event) {
    // Focus on a child of the time edit, such as its inner editor, counts as editing.
    const bool editing = time_->hasFocus() || (QApplication::focusWidget() && time_->isAncestorOf(QApplication::focusWidget()));
    if (!editing) return false;
    if (event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            time_->clearFocus();
            // The key is consumed, so no default button or other control acts on it.
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* target = qobject_cast<QWidget*>(watched);
        // Only widgets in the field's own window, other than the field and its children, take
        // focus away.
        if (target && target->window() == time_->window() && target != time_ && !time_->isAncestorOf(target)) {
            time_->clearFocus();  // the click goes on to its target
        }
    }
    // Every other event, including the clicks above, goes on to its target.
    return false;
}
