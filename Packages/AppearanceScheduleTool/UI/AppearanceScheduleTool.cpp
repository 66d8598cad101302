#include "AppearanceScheduleTool/UI/AppearanceScheduleTool.h"

#include <QWidget>

#include "AppearanceScheduleTool/UI/ScheduleViews.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/UI/Views.h"

namespace {

std::string text(const char* english) {
    return Bundle::module("AppearanceScheduleTool").localized(english);
}

}  // namespace

AppearanceScheduleTool::AppearanceScheduleTool(Services services, std::unique_ptr<BackgroundRunner> background)
    : background_(background ? std::move(background) : std::make_unique<WorkerThread>()),
      clock_(services.ports.clock),
      calendar_(services.ports.calendar),
      openPermissionSettings_(std::move(services.openPermissionSettings)),
      controller_(std::make_unique<AppearanceScheduleController>(std::move(services.ports), *background_)),
      forward_(controller_->changed.connect([this] { stateChanged.emit(); })) {}

// The controller goes first; the worker then finishes the task under way, whose
// answer finds no controller and is dropped.
AppearanceScheduleTool::~AppearanceScheduleTool() {
    forward_.reset();
    controller_.reset();
}

std::string AppearanceScheduleTool::name() const {
    return text("Light and dark on schedule");
}

std::string AppearanceScheduleTool::summary() const {
    return text("Switch your desktop to light and dark mode at times you choose.");
}

std::vector<PermissionUse> AppearanceScheduleTool::permissionUses() const {
    return {
        PermissionUse{ToolPermission::systemEventsAutomation, text("Switch between light and dark mode"), controller_->isOn()}};
}

ScheduleViews::Context AppearanceScheduleTool::viewContext() {
    return {*controller_, clock_, calendar_, openPermissionSettings_};
}

ViewPtr AppearanceScheduleTool::makeStatus() {
    return makeView(ScheduleViews::makeStatus(viewContext()));
}

ViewPtr AppearanceScheduleTool::makeControl() {
    return makeView(ScheduleViews::makeSwitch(viewContext()));
}

ViewPtr AppearanceScheduleTool::makeMain() {
    return makeView(ScheduleViews::makeMain(viewContext()));
}

ViewPtr AppearanceScheduleTool::makeSettings() {
    return makeView(ScheduleViews::makeSettings(viewContext()));
}

std::vector<std::string> AppearanceScheduleTool::helpSteps() const {
    return {text("Turn on Light and dark on schedule. Pellomar Kit sets the desktop's colour scheme itself: there is "
                 "nothing to allow."),
            text("Set the light and dark times in Settings."),
            text("Your desktop switches at those times, and again after the computer wakes up.")};
}

std::optional<std::string> AppearanceScheduleTool::diagnosticDetail() const {
    if (!controller_->isOn()) return "off";
    return controller_->problem() ? "on, last change failed" : "on";
}
