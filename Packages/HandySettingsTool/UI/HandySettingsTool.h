#pragma once
#include <functional>
#include <memory>
#include <string>

#include "HandySettingsTool/Core/HandySettingsServices.h"
#include "HandySettingsTool/Core/SettingsApplier.h"
#include "HandySettingsTool/UI/HandyViews.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/PellomarTool.h"

// Handy settings as the shell sees it: one applier for the life of the
// program, a panel status and "Open" button, and a main page that applies the
// curated settings (direct edition) or lists them as steps and commands (store
// edition, decided at each call). The catalogue is the one this desktop has
// (DesktopSettings::forThisDesktop). The applier is made when first needed,
// so the desktop's settings are not read at the program's start. Applied
// settings stay when the tool is turned off. stop() comes at quit, before the
// main loop ends and the quit writes the settings a last time: an Apply that
// waits for its snapshot then goes ahead within that write (the same when the
// tool is only turned off, whose loop runs on).
class HandySettingsTool final : public PellomarTool {
public:
    // Asks the user to confirm; true for the first button.
    using Confirm = HandyViews::Confirm;

    // With no applier, the tool makes its own over the catalogue as this
    // desktop has it, the tool's preferences store (none: one that keeps
    // nothing) and the standard defaults. `confirm` defaults to a modal alert.
    HandySettingsTool(AppServices& services, HandySettingsServices own, std::unique_ptr<SettingsApplier> applier = {},
                      Confirm confirm = {});
    ~HandySettingsTool() override;

    std::string id() const override { return "handySettings"; }
    std::string name() const override;
    std::string summary() const override;
    std::string symbolName() const override { return "slider.horizontal.3"; }
    ToolCategory category() const override { return ToolCategory::finder; }
    std::vector<PermissionUse> permissionUses() const override { return {}; }
    MenuBarIndicator menuBarIndicator() const override { return MenuBarIndicator::none; }
    void start() override;
    void stop() override;
    ViewPtr makeStatus() override;
    ViewPtr makeControl() override;
    ViewPtr makeMain() override;
    std::vector<std::string> helpSteps() const override;

    // Made at the first call when the tool was given none.
    SettingsApplier& applier();

private:
    void adopt(std::unique_ptr<SettingsApplier> applier);

    std::unique_ptr<PreferencesStore> unavailable_;
    PreferencesStore* preferences_;
    Defaults& standardDefaults_;
    Scheduler& scheduler_;
    NotificationCenter& notifications_;
    std::unique_ptr<SettingsApplier> applier_;
    Confirm confirm_;
    bool confined_;
    bool stopped_ = false;
    Subscription forward_;
};
