#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/Core/ShortcutSetting.h"
#include "PellomarCore/Core/WindowManagerName.h"
#include "WindowsExtrasTool/Core/ShowDesktopController.h"

// The Show desktop tool: one global shortcut (Control-Option-Command-D at
// first, which is Ctrl+Alt+Super+D here), the panel's button and the main
// page's button move every window aside, and bring them back the next time.
// Main thread only.
class ShowDesktopTool final : public PellomarTool {
public:
    static const Shortcut defaultShortcut;

    ShowDesktopTool(std::unique_ptr<ShowDesktopController> controller, AppServices& services);
    ~ShowDesktopTool() override;

    std::string id() const override { return "showDesktop"; }
    std::string name() const override;
    std::string summary() const override;
    std::string symbolName() const override { return "menubar.dock.rectangle"; }
    ToolCategory category() const override { return ToolCategory::system; }
    std::vector<PermissionUse> permissionUses() const override { return {}; }
    MenuBarIndicator menuBarIndicator() const override { return MenuBarIndicator::none; }
    void start() override;
    void stop() override;
    ViewPtr makeStatus() override;
    ViewPtr makeControl() override;
    ViewPtr makeMain() override;
    ViewPtr makeSettings() override;
    std::vector<std::string> helpSteps() const override;

    ShowDesktopController& controller() { return *controller_; }
    const std::shared_ptr<GlobalHotKey>& hotKey() const { return hotKey_; }
    const std::optional<Shortcut>& shortcut() const { return shortcut_; }
    // Stores the shortcut (none stays none) and, while running, registers it.
    void setShortcut(const std::optional<Shortcut>& shortcut);
    bool isRunning() const { return isRunning_; }
    // The panel's button and the shortcut: the panel closes, then the desktop toggles.
    void showFromPanel();

private:
    ViewPtr makeShowDesktopStatus();    // The status line: a problem, or what the shortcut does now.
    ViewPtr makeShowDesktopSettings();  // The settings page: the shortcut.
    std::unique_ptr<ShowDesktopController> controller_;
    NotificationCenter& notifications_;
    const KeyboardLayout* layout_;
    WindowManagerName windowManager_;  // as last asked, when a view that names the keys was made
    std::shared_ptr<GlobalHotKey> hotKey_;
    std::optional<Shortcut> shortcut_;
    ShortcutSetting shortcutSetting_;
    bool isRunning_ = false;
    SubscriptionBag watches_;
};
