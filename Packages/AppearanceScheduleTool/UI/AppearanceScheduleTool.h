#pragma once
#include <functional>
#include <memory>

#include "AppearanceScheduleTool/Core/AppearanceScheduleController.h"
#include "AppearanceScheduleTool/Core/AppearanceScheduleServices.h"
#include "AppearanceScheduleTool/Core/BackgroundRunner.h"
#include "AppearanceScheduleTool/UI/ScheduleViews.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/PellomarTool.h"

// The Appearance schedule as the shell sees it: one controller for the life of
// the program, started and stopped with the tool, and the four views.
class AppearanceScheduleTool final : public PellomarTool {
public:
    // Built over the program's services (the standard defaults, scheduler and
    // clock, the automation query, local time, the wake and clock watchers) and
    // the tool's own (the desktop's appearance). A watcher that is missing never fires; without
    // an appearance every change fails with code -1. With no runner given, the
    // tool runs its blocking work on a thread of its own. `openPermissionSettings`
    // shows where the change can be allowed; none: the page offers no button.
    AppearanceScheduleTool(AppServices& services, AppearanceScheduleServices own,
                           std::unique_ptr<BackgroundRunner> background = {}, std::function<void()> openPermissionSettings = {});
    ~AppearanceScheduleTool() override;

    std::string id() const override { return "appearanceSchedule"; }
    std::string name() const override;
    std::string summary() const override;
    std::string symbolName() const override { return "circle.lefthalf.filled"; }
    ToolCategory category() const override { return ToolCategory::system; }
    std::vector<PermissionUse> permissionUses() const override;
    MenuBarIndicator menuBarIndicator() const override { return MenuBarIndicator::none; }
    void start() override { controller_->start(); }
    void stop() override { controller_->stop(); }
    ViewPtr makeStatus() override;
    ViewPtr makeControl() override;
    ViewPtr makeMain() override;
    ViewPtr makeSettings() override;
    std::vector<std::string> helpSteps() const override;
    std::optional<std::string> diagnosticDetail() const override;

    AppearanceScheduleController& controller() { return *controller_; }

private:
    ScheduleViews::Context viewContext();

    // Stand-ins for the services this session does not offer.
    struct Fallbacks;
    std::unique_ptr<Fallbacks> fallbacks_;

    std::unique_ptr<BackgroundRunner> background_;
    const Clock& clock_;
    const LocalCalendar& calendar_;
    std::function<void()> openPermissionSettings_;
    std::unique_ptr<AppearanceScheduleController> controller_;
    Subscription forward_;
};
