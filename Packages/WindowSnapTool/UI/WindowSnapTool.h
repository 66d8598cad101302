#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/Core/Shortcut.h"
#include "PellomarCore/Core/WindowManagerName.h"
#include "WindowSnapTool/Core/SnapAction.h"
#include "WindowSnapTool/Core/SnapShortcuts.h"
#include "WindowSnapTool/Core/WindowSnapper.h"

// The Window snap tool: four global shortcuts (Ctrl+Alt with the arrow keys
// until the user chooses others in its settings) lay out the front window
// while the tool runs and its switch is on. A snap that cannot be done beeps.
// Main thread only.
class WindowSnapTool final : public PellomarTool {
public:
    // Without a window system in `services` nothing can be snapped (and the
    // tool says so). `beep` sounds when a snap cannot be done.
    explicit WindowSnapTool(AppServices& services, std::function<void()> beep = systemBeep);
    ~WindowSnapTool() override;

    std::string id() const override { return "windowSnap"; }
    std::string name() const override;
    std::string summary() const override;
    std::string symbolName() const override { return "rectangle.split.2x1"; }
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
    // Switched on while windows cannot be moved here.
    bool needsAttention() const override { return isOn_ && !isTrusted_; }
    std::optional<std::string> diagnosticDetail() const override;

    bool isOn() const { return isOn_; }
    // Stores the switch, asks for the permission when it is missing, and
    // registers or releases the keys; also when the value does not change.
    void setOn(bool on);
    bool isTrusted() const { return isTrusted_; }
    // Asks again, without prompting, whether windows can be moved here.
    void refreshTrust();
    bool isRunning() const { return isRunning_; }
    // The four actions' shortcuts, as the user chose them.
    SnapShortcuts& shortcuts() { return *shortcuts_; }
    // The shortcuts that another program holds, in table order.
    std::vector<Shortcut> takenShortcuts() const { return shortcuts_->taken(); }
    // What the page calls an action.
    static std::string title(SnapAction action);

private:
    ViewPtr makeWindowSnapStatus();    // The status line: a problem, or the keys that snap.
    ViewPtr makeWindowSnapSettings();  // The settings page: the four shortcuts.
    // A shortcut as shown, or "None".
    std::string shortcutText(const std::optional<Shortcut>& shortcut) const;
    // Whether the window manager needs Super pressed first in `shortcut`.
    bool needsSuperFirst(const std::optional<Shortcut>& shortcut) const;
    static void systemBeep();
    void applyRegistrations();
    void setTrusted(bool trusted);

    Defaults& defaults_;
    NotificationCenter& notifications_;
    const KeyboardLayout* layout_;
    std::unique_ptr<WindowSystem> unavailable_;
    WindowSystem& windows_;
    bool isOn_ = false;
    bool isTrusted_ = false;
    WindowManagerName windowManager_;  // as last asked, with the trust
    WindowSnapper snapper_;
    std::unique_ptr<SnapShortcuts> shortcuts_;
    bool isRunning_ = false;
    Subscription shortcutsWatch_;
    Subscription windowManagerWatch_;
};
