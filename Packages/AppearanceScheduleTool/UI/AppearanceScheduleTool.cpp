#include "AppearanceScheduleTool/UI/AppearanceScheduleTool.h"

#include <QWidget>

#include "AppearanceScheduleTool/Core/AppearanceTexts.h"
#include "AppearanceScheduleTool/Core/Unavailable.h"
#include "AppearanceScheduleTool/UI/ScheduleViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using AppearanceTexts::localized;

namespace {}  // namespace

// What the tool uses where the program has nothing better: local time in the
// system's zone, watchers that never fire, and an appearance that cannot be set.
// The appearance is used on the shared worker, which may run a task after the
// tool is gone, so it is one stateless object for the whole program.
struct AppearanceScheduleTool::Fallbacks {
    static inline NoAppearance appearance;
    LocalCalendar calendar;
    SleepWatcher sleep;
    ClockWatcher clockWatcher;
};

AppearanceScheduleTool::AppearanceScheduleTool(AppServices& services, AppearanceScheduleServices own,
                                               std::function<void()> openPermissionSettings)
    : PellomarTool(services.permissions),
      fallbacks_(std::make_unique<Fallbacks>()),
      ownWorker_(services.background ? nullptr : std::make_unique<WorkerThread>()),
      clock_(services.clock),
      calendar_(services.calendar ? *services.calendar : fallbacks_->calendar),
      openPermissionSettings_(std::move(openPermissionSettings)),
      controller_(std::make_unique<AppearanceScheduleController>(
          AppearanceScheduleController::Ports{
              .defaults = services.standardDefaults,
              .switcher = own.appearance ? *own.appearance : Fallbacks::appearance,
              .permission =
                  [permissions = services.permissions](bool ask) {
                      return FinderAutomation::status(permissions, FinderAutomation::systemEventsBundleIdentifier, ask);
                  },
              .clock = services.clock,
              .calendar = calendar_,
              .scheduler = services.scheduler,
              .sleep = services.sleep ? *services.sleep : fallbacks_->sleep,
              .clockWatcher = services.clockWatcher ? *services.clockWatcher : fallbacks_->clockWatcher},
          services.background ? *services.background : *ownWorker_)),
      forward_(controller_->changed.connect([this] { stateChanged.emit(); })) {}

// The controller goes first; a worker of the tool's own then finishes the task
// under way, whose answer finds no controller and is dropped; the stand-ins it
// may use go last. The shared runner is joined at quit, after every tool is gone.
AppearanceScheduleTool::~AppearanceScheduleTool() {
    forward_.reset();
    controller_.reset();
    ownWorker_.reset();
}

std::string AppearanceScheduleTool::name() const {
    return localized("Light and dark on schedule");
}

std::string AppearanceScheduleTool::summary() const {
    return localized("Switch your desktop to light and dark mode at times you choose.");
}

std::vector<PermissionUse> AppearanceScheduleTool::permissionUses() const {
    // The colour scheme is a setting of the user's own desktop, written like any
    // other: there is nothing to allow.
    return {};
}

ScheduleViews::Context AppearanceScheduleTool::viewContext() {
    return {*controller_, clock_, calendar_, openPermissionSettings_};
}

ViewPtr AppearanceScheduleTool::makeStatus() {
    return makeView(ScheduleViews::makeScheduleStatus(viewContext()));
}

ViewPtr AppearanceScheduleTool::makeControl() {
    return makeView(ScheduleViews::makeScheduleSwitch(viewContext()));
}

ViewPtr AppearanceScheduleTool::makeMain() {
    return makeView(ScheduleViews::makeMain(viewContext()));
}

ViewPtr AppearanceScheduleTool::makeSettings() {
    return makeView(ScheduleViews::makeScheduleSettings(viewContext()));
}

std::vector<std::string> AppearanceScheduleTool::helpSteps() const {
    return {localized("Turn on Light and dark on schedule. Pellomar Kit sets the desktop's colour scheme itself: there is "
                      "nothing to allow."),
            localized("Set the light and dark times in Settings."),
            localized("Your desktop switches at those times, and again after the computer wakes up.")};
}

std::optional<std::string> AppearanceScheduleTool::diagnosticDetail() const {
    if (!controller_->isOn()) return "off";
    return controller_->problem() ? "on, last change failed" : "on";
}
