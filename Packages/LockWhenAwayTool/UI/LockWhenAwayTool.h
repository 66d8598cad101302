#pragma once
#include <memory>

#include "LockWhenAwayTool/Core/LockWhenAwayController.h"
#include "LockWhenAwayTool/Core/LockWhenAwayServices.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/PellomarTool.h"

// The Lock when away tool as the shell sees it: it watches the chosen phone or
// watch while it runs and its switch is on, and locks the screen when the
// device goes away. It never unlocks. Its icon indicator is always none.
class LockWhenAwayTool final : public PellomarTool {
public:
    // Built over the services records, as the program's tool list does. What
    // the tool's own record lacks is replaced (see LockWhenAwayServices).
    LockWhenAwayTool(AppServices& services, LockWhenAwayServices own);
    ~LockWhenAwayTool() override;

    std::string id() const override { return "lockWhenAway"; }
    std::string name() const override;
    std::string summary() const override;
    std::string symbolName() const override { return "lock.iphone"; }
    ToolCategory category() const override { return ToolCategory::system; }
    std::vector<PermissionUse> permissionUses() const override;
    MenuBarIndicator menuBarIndicator() const override { return MenuBarIndicator::none; }
    void start() override;
    void stop() override;
    ViewPtr makeStatus() override;
    ViewPtr makeControl() override;
    ViewPtr makeMain() override;
    ViewPtr makeSettings() override;
    std::vector<std::string> helpSteps() const override;
    std::optional<std::string> diagnosticDetail() const override { return controller_->diagnosticDetail(); }

    LockWhenAwayController& controller() const { return *controller_; }

private:
    struct Fallbacks;
    std::unique_ptr<Fallbacks> fallbacks_;  // outlives the controller built over it
    NotificationCenter& notifications_;
    Workspace* workspace_;
    std::unique_ptr<LockWhenAwayController> controller_;
    Subscription changes_;
};
