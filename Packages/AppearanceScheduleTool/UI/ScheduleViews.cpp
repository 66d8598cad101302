#include "AppearanceScheduleTool/UI/ScheduleViews.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "AppearanceScheduleTool/Core/AppearanceTexts.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/TimeOfDayText.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using AppearanceTexts::localized;

namespace ScheduleViews {
namespace {

using ToolViews::plainLabel;

// Calls `redraw` now and whenever the controller changes, for as long as `widget` lives.
void follow(QWidget& widget, AppearanceScheduleController& controller, std::function<void()> redraw) {
    redraw();
    keepWithWidget(widget, controller.changed.connect(std::move(redraw)));
}

// An on/off switch: a rounded track, in the accent colour when on, with a knob
// at the end that is on.
class ToggleSwitch final : public QAbstractButton {
public:
    ToggleSwitch() {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override { return {34, 20}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        const qreal radius = track.height() / 2;
        QColor off = palette().color(QPalette::WindowText);
        off.setAlphaF(0.25f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? BrandColors::teal() : off);
        painter.drawRoundedRect(track, radius, radius);
        const qreal knob = track.height() - 4;
        const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
        painter.setBrush(QColor(255, 255, 255));
        painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
        if (hasFocus()) {
            QPen focus(palette().color(QPalette::Highlight));
            focus.setWidthF(1.5);
            painter.setPen(focus);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(track, radius, radius);
        }
    }
};

// A time field for typing a time. A click selects the part clicked (hour,
// minutes, AM/PM), as entering it with Tab does, so that what is typed
// replaces that part instead of being refused by a part already full. The
// typed time is taken as soon as the user moves on: to the next part or the
// next control with Tab, out of the field, or away with its window. A time
// still being typed is not taken (no keyboard tracking), so the schedule
// never switches at an hour that is only half written.
class TimePicker final : public QTimeEdit {
public:
    TimePicker() {
        setKeyboardTracking(false);
        lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // On release, the press has put the cursor in the part clicked; a drag that selected text is left as it is.
        if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText()) {
            setSelectedSection(currentSection());
        }
        return QTimeEdit::eventFilter(watched, event);
    }
    bool focusNextPrevChild(bool next) override {
        interpretText();
        return QTimeEdit::focusNextPrevChild(next);
    }
    void hideEvent(QHideEvent* event) override {
        interpretText();
        QTimeEdit::hideEvent(event);
    }
};

}  // namespace

QString problemText(const AppearanceScheduleController::Problem& problem) {
    using Kind = AppearanceScheduleController::Problem::Kind;
    switch (problem.kind) {
        case Kind::permissionMissing:
            return uiText(localized("Pellomar Kit may not change the desktop's colour scheme yet."));
        case Kind::switchFailed:
            return uiText(localized("Changing the appearance failed (code %d)."))
                .replace(QStringLiteral("%d"), QString::number(problem.code));
    }
    return {};
}

QString shortTime(QTime time) {
    return TimeOfDayText::text(time);
}

QString statusText(const Context& context) {
    const auto& controller = context.controller;
    if (const auto& problem = controller.problem()) return problemText(*problem);
    if (!controller.isOn()) return uiText(localized("Off"));
    const auto next = controller.nextSwitch();
    if (!next) return uiText(localized("Set two different times in Settings"));
    const int minutes = context.calendar.minutesOfDay(*next);
    const QString time = shortTime(QTime(minutes / 60, minutes % 60));
    const bool dark = controller.scheduledDark();
    const char* text = dark ? "Now: dark, light from %@" : "Now: light, dark from %@";
    if (controller.reach() != AppearanceSwitching::Reach::wholeDesktop) {
        text = dark ? "Now: dark in GNOME apps only, light from %@" : "Now: light, dark from %@ in GNOME apps only";
    }
    return uiText(localized(text)).replace(QStringLiteral("%@"), time);
}

QString reachText(AppearanceSwitching::Reach reach) {
    using Reach = AppearanceSwitching::Reach;
    switch (reach) {
        case Reach::wholeDesktop:
            return {};
        case Reach::appsOnly:
            return uiText(
                localized("This desktop keeps its own theme: only GNOME and libadwaita apps switch between light "
                          "and dark."));
        case Reach::noThemeVariant:
            return uiText(
                localized("Your desktop theme has no dark version installed: only GNOME and libadwaita apps "
                          "switch between light and dark."));
        case Reach::themeUnreachable:
            return uiText(
                localized("This desktop's theme setting could not be changed: only GNOME and libadwaita apps "
                          "switch between light and dark."));
    }
    return {};
}

QTime pickerTime(const Context& context, std::int64_t minutes) {
    if (minutes < 0 || minutes >= AppearanceTimes::minutesPerDay) {
        const int now = context.calendar.minutesOfDay(context.clock.now());
        return QTime(now / 60, now % 60);
    }
    const auto today = context.calendar.date(context.clock.now());
    const int shown = context.calendar.minutesOfDay(context.calendar.timePoint(today, static_cast<int>(minutes)));
    return QTime(shown / 60, shown % 60);
}

std::unique_ptr<QWidget> makeScheduleSwitch(const Context& context) {
    auto toggle = std::make_unique<ToggleSwitch>();
    toggle->setAccessibleName(uiText(localized("Switch on schedule")));  // the label is not shown, but is read out
    toggle->setToolTip(uiText(localized("Switch on schedule")));
    auto& controller = context.controller;
    follow(*toggle, controller, [t = toggle.get(), &controller] {
        const QSignalBlocker quiet(t);  // showing the state is not a user's turn of the switch
        t->setChecked(controller.isOn());
    });
    QObject::connect(toggle.get(), &QAbstractButton::toggled, toggle.get(), [&controller](bool on) { controller.setOn(on); });
    return toggle;
}

std::unique_ptr<QWidget> makeScheduleStatus(const Context& context) {
    auto& controller = context.controller;
    // A problem is announced when it appears and whenever its sentence changes.
    auto shown = std::make_shared<std::optional<QString>>();
    ViewPtr view = ToolViews::makeStatus(
        [context, shown]() -> ToolViews::StatusLine {
            const QString text = statusText(context);
            const bool problem = context.controller.problem().has_value();
            const bool announce = problem && *shown != text;
            *shown = problem ? std::optional<QString>(text) : std::nullopt;
            return {text, problem, announce};
        },
        controller.changed);
    return std::unique_ptr<QWidget>(adoptView(std::move(view)));
}

std::unique_ptr<QWidget> makeMain(const Context& context) {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());

    QWidget* status = makeScheduleStatus(context).release();
    QWidget* toggle = makeScheduleSwitch(context).release();
    toggle->setObjectName(QStringLiteral("switch"));
    layout->addLayout(ToolViews::titleRow(uiText(localized("Light and dark on schedule")), status, toggle));

    auto* permissionRow = new QHBoxLayout;
    permissionRow->addWidget(plainLabel(uiText(localized("Permission to change the desktop's colour scheme"))), 1);
    auto* permissionValue = plainLabel(QString());
    permissionValue->setObjectName(QStringLiteral("permission"));
    permissionValue->setWordWrap(false);
    ToolViews::markAsSecondary(*permissionValue);
    permissionRow->addWidget(permissionValue);
    auto* openSettings = new QPushButton(uiText(localized("Open Settings")));
    openSettings->setObjectName(QStringLiteral("openSettings"));
    permissionRow->addWidget(openSettings);
    layout->addLayout(permissionRow);
    if (context.openPermissionSettings) {
        QObject::connect(openSettings, &QPushButton::clicked, openSettings, context.openPermissionSettings);
    }

    auto* reach = ToolViews::footnote(QString());
    reach->setObjectName(QStringLiteral("reach"));
    layout->addWidget(reach);

    auto* footer =
        ToolViews::footnote(uiText(localized("If your desktop changes between light and dark by itself, this tool overrides it "
                                             "at the times set here.")));
    footer->setObjectName(QStringLiteral("footer"));
    layout->addWidget(footer);
    layout->addStretch(1);

    auto& controller = context.controller;
    const bool canOpen = static_cast<bool>(context.openPermissionSettings);
    follow(*page, controller, [permissionValue, openSettings, reach, &controller, canOpen] {
        reach->setText(reachText(controller.reach()));
        reach->setVisible(!reach->text().isEmpty());
        const bool granted = controller.permissionGranted();
        permissionValue->setText(granted ? uiText(localized("Allowed")) : uiText(localized("Not allowed yet")));
        openSettings->setVisible(!granted && canOpen);
    });
    // Asked without a prompt when the page is made and whenever the program
    // becomes active again; only the permission row changes.
    auto refreshPermission = [&controller] { controller.setPermissionGranted(controller.permission(false) == 0); };
    refreshPermission();
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, page.get(),
                     [refreshPermission](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) refreshPermission();
                     });
    return page;
}

std::unique_ptr<QWidget> makeScheduleSettings(const Context& context) {
    auto page = std::make_unique<QWidget>();
    auto* form = new QFormLayout(page.get());
    auto& controller = context.controller;
    const auto addPicker = [&](const char* label, const char* name, std::int64_t (AppearanceScheduleController::*get)() const,
                               void (AppearanceScheduleController::*set)(std::int64_t)) {
        auto* picker = new TimePicker;
        picker->setObjectName(QString::fromLatin1(name));
        TimeOfDayText::setUpEdit(*picker);
        form->addRow(uiText(localized(label)), picker);
        follow(*picker, controller, [picker, context, &controller, get] {
            // Showing a value must never store it: a stored 02:30 shown as 03:00
            // on a day that skips 02:30 stays 02:30 unless the user picks a time.
            const QTime shown = pickerTime(context, (controller.*get)());
            if (picker->time() == shown) return;
            const QSignalBlocker quiet(picker);
            picker->setTime(shown);
        });
        QObject::connect(picker, &QTimeEdit::timeChanged, picker, [&controller, set](QTime time) {
            if (time.isValid()) (controller.*set)(time.hour() * 60 + time.minute());
        });
    };
    addPicker("Light mode from", "lightPicker", &AppearanceScheduleController::lightMinutes,
              &AppearanceScheduleController::setLightMinutes);
    addPicker("Dark mode from", "darkPicker", &AppearanceScheduleController::darkMinutes,
              &AppearanceScheduleController::setDarkMinutes);
    return page;
}

}  // namespace ScheduleViews
