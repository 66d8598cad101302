#pragma once
#include <functional>
#include <memory>

#include "FinderKeysTool/Core/FinderKeyTap.h"
#include "FinderKeysTool/Core/FinderKeysController.h"
#include "FinderKeysTool/Core/FinderKeysServices.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/PellomarTool.h"

// The Finder keys as the shell sees it: one key tap and one controller for the
// life of the program, the tap installed only while the tool runs, is switched
// on and has the permission.
class FinderKeysTool final : public PellomarTool {
public:
    // Built over the program's services (the standard defaults, the scheduler,
    // the accessibility probe) and the tool's own ports (none: the tap is
    // refused). `openSystemSettings` shows where the permission can be given;
    // none: the page offers no button.
    FinderKeysTool(AppServices& services, FinderKeysServices own, std::function<void()> openSystemSettings = {});
    ~FinderKeysTool() override;

    std::string id() const override { return "finderKeys"; }
    std::string name() const override;
    std::string summary() const override;
    std::string symbolName() const override { return "keyboard"; }
    ToolCategory category() const override { return ToolCategory::finder; }
    std::vector<PermissionUse> permissionUses() const override;
    MenuBarIndicator menuBarIndicator() const override { return MenuBarIndicator::none; }
    void start() override { controller_->start(); }
    void stop() override { controller_->stop(); }
    ViewPtr makeStatus() override;
    ViewPtr makeControl() override;
    ViewPtr makeMain() override;
    std::vector<std::string> helpSteps() const override;
    bool isActive() const override { return controller_->isActive(); }
    std::optional<std::string> diagnosticDetail() const override;

    FinderKeysController& controller() { return *controller_; }

private:
    struct Fallbacks;
    std::unique_ptr<Fallbacks> fallbacks_;
    std::unique_ptr<FinderKeyTap> tap_;
    std::unique_ptr<FinderKeysController> controller_;
    std::function<void()> openSystemSettings_;
    Subscription forward_;
};
