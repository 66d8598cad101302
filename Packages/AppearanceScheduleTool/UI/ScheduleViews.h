#pragma once
#include <QString>
#include <QTime>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "AppearanceScheduleTool/Core/AppearanceScheduleController.h"
#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/LocalCalendar.h"

class QWidget;

// The views of the appearance schedule. Each is built fresh over the tool's
// controller, redraws when the controller changes, and holds the controller,
// never the tool. Texts come from the module's own catalogue.
namespace ScheduleViews {

// What the views need besides the controller.
struct Context {
    AppearanceScheduleController& controller;
    const Clock& clock;
    const LocalCalendar& calendar;
    // Shows where the user can allow the appearance change; none: no such place.
    std::function<void()> openPermissionSettings;
};

// The status line's text: the problem, or what the schedule does now.
QString statusText(const Context& context);
// What follows the schedule on this desktop, where not all of it does; empty where it does.
QString reachText(AppearanceSwitching::Reach reach);
// The controller's problem as the sentence the status line shows.
QString problemText(const AppearanceScheduleController::Problem& problem);
// A time of day in the user's locale, short and without seconds ("19:00", "7:00 PM").
QString shortTime(QTime time);
// The time a picker shows for stored `minutes`: today's moment at that wall
// time (a time skipped today shows as the end of the gap), read back as a time of day.
QTime pickerTime(const Context& context, std::int64_t minutes);

// The switch "Switch on schedule", its label hidden, tinted with the accent colour.
std::unique_ptr<QWidget> makeScheduleSwitch(const Context& context);
// The shared status line: the problem in the warning colour, otherwise the state.
std::unique_ptr<QWidget> makeScheduleStatus(const Context& context);
// The tool's page in the main window.
std::unique_ptr<QWidget> makeMain(const Context& context);
// The settings page: the two time pickers.
std::unique_ptr<QWidget> makeScheduleSettings(const Context& context);

}  // namespace ScheduleViews
