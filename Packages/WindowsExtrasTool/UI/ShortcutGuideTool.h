#pragma once
#include <string>
#include <vector>

#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Core/PellomarTool.h"

// The Shortcut guide: the Windows shortcuts a user knows, next to the keys
// that do the same on this Linux desktop, searchable, on a page of the main window.
class ShortcutGuideTool final : public PellomarTool {
public:
    explicit ShortcutGuideTool(AppServices& services) : notifications_(services.notifications) {}

    std::string id() const override { return "shortcutGuide"; }
    std::string name() const override;
    std::string summary() const override;
    std::string symbolName() const override { return "keyboard"; }
    ToolCategory category() const override { return ToolCategory::system; }
    std::vector<PermissionUse> permissionUses() const override { return {}; }
    MenuBarIndicator menuBarIndicator() const override { return MenuBarIndicator::none; }
    void start() override {}
    void stop() override {}
    ViewPtr makeStatus() override;
    ViewPtr makeControl() override;
    ViewPtr makeMain() override;
    std::vector<std::string> helpSteps() const override;

    // The panel closes and the main window opens on the guide.
    void openGuide();

private:
    NotificationCenter& notifications_;
};
