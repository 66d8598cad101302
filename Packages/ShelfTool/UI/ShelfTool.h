#pragma once
#include <filesystem>
#include <memory>

#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/Core/ShortcutSetting.h"
#include "PellomarCore/Core/WindowManagerName.h"
#include "ShelfTool/Core/ShakeDetection.h"
#include "ShelfTool/Core/ShelfServices.h"
#include "ShelfTool/Core/ShelfStore.h"
#include "ShelfTool/UI/ShelfWindowController.h"

// The shelf as the shell sees it. It opens by its global shortcut (a toggle),
// from the tray panel and the main window, by a drop on the tray icon that the
// store took, and by shaking the pointer during a drag in another program.
// Nothing registers with the system before start(); stop() releases the
// shortcut, stops the pointer watch and hides the panel, keeping the items.
class ShelfTool final : public PellomarTool {
public:
    static const Shortcut defaultShortcut;  // Control-Option(Alt)-Command(Super)-S

    // A service the records lack is replaced by one that refuses: without
    // bookmarks no file can be parked, without a global pointer shaking does nothing.
    ShelfTool(AppServices& services, ShelfServices own, std::filesystem::path storage = ShelfStore::defaultStorage());
    ~ShelfTool() override;

    std::string id() const override { return "shelf"; }
    std::string name() const override;
    std::string summary() const override;
    std::string symbolName() const override { return "tray.full"; }
    ToolCategory category() const override { return ToolCategory::files; }
    std::vector<PermissionUse> permissionUses() const override { return {}; }
    MenuBarIndicator menuBarIndicator() const override;
    void start() override;
    void stop() override;
    ViewPtr makeStatus() override;
    ViewPtr makeControl() override;
    ViewPtr makeMain() override;
    ViewPtr makeSettings() override;
    std::vector<std::string> helpSteps() const override;
    bool handleIconDrop(const DropPayload& drop) override;

    ShelfStore& store() { return *store_; }
    ShelfWindowController& window() { return *window_; }
    GlobalHotKey& hotKey() { return *hotKey_; }
    bool isRunning() const { return isRunning_; }
    const std::optional<Shortcut>& shortcut() const { return shortcut_; }
    void setShortcut(const std::optional<Shortcut>& shortcut);
    bool opensOnShake() const { return opensOnShake_; }
    void setOpensOnShake(bool on);
    bool isShakeWatched() const { return shakeMonitor_->isStarted(); }
    // Hides the tray panel, then shows the shelf at its default place.
    void openShelf();

private:
    ViewPtr makeShelfSettings();  // The settings page.
    struct Fallbacks;
    std::unique_ptr<Fallbacks> fallbacks_;
    NotificationCenter& notifications_;
    Defaults& defaults_;
    const KeyboardLayout* layout_;
    WindowManagerName windowManager_;          // as last asked, when the settings were made
    bool hasPointer_;                          // whether the display offers a global pointer to watch for shakes
    std::unique_ptr<WorkerThread> ownWriter_;  // writes the store unless the shelf's services bring a writer
    std::unique_ptr<ShelfStore> store_;
    std::unique_ptr<ShelfWindowController> window_;
    std::shared_ptr<GlobalHotKey> hotKey_;
    std::unique_ptr<ShakeMonitor> shakeMonitor_;
    ShortcutSetting shortcutSetting_;
    std::optional<Shortcut> shortcut_;
    bool opensOnShake_ = true;
    bool isRunning_ = false;
    SubscriptionBag watches_;
};
