#pragma once
#include <memory>

#include "KeepAwakeTool/Core/KeepAwakeController.h"
#include "KeepAwakeTool/Core/KeepAwakeServices.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/PellomarTool.h"

// The Keep awake tool as the shell sees it: off at every launch, stopped
// (and so turned off) when disabled or when the program quits, its icon
// filled while the computer is kept awake.
class KeepAwakeTool final : public PellomarTool {
public:
    // Built over the services records, as the program's tool list does. A
    // service the records lack is replaced by one that refuses (power), lists
    // nothing (applications) or follows the system's zone (calendar).
    KeepAwakeTool(AppServices& services, KeepAwakeServices own);
    explicit KeepAwakeTool(std::unique_ptr<KeepAwakeController> controller);
    ~KeepAwakeTool() override;

    std::string id() const override { return "keepAwake"; }
    std::string name() const override;
    std::string summary() const override;
    std::string symbolName() const override { return "cup.and.saucer"; }
    ToolCategory category() const override { return ToolCategory::system; }
    std::vector<PermissionUse> permissionUses() const override { return {}; }
    MenuBarIndicator menuBarIndicator() const override;
    void start() override {}
    void stop() override { controller_->turnOff(); }
    ViewPtr makeStatus() override;
    ViewPtr makeControl() override;
    ViewPtr makeMain() override;
    ViewPtr makeSettings() override;
    std::vector<std::string> helpSteps() const override;

    KeepAwakeController& controller() const { return *controller_; }

private:
    struct Fallbacks;
    std::unique_ptr<Fallbacks> fallbacks_;  // outlives the controller built over it
    std::unique_ptr<KeepAwakeController> controller_;
    Subscription changes_;
};
