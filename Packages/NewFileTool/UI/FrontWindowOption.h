#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Core/FileManager.h"
#include "NewFileTool/Core/FrontFolder.h"
#include "NewFileTool/Core/NewFileAlerts.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/ShortcutSetting.h"
#include "PellomarCore/Core/Signal.h"

// The front-window option: a global shortcut that asks the file manager which
// folder its front window shows, offers the available file kinds in a menu at
// the pointer and creates the chosen kind there. For places where the
// extension's context menu does not appear. The question to the file manager
// runs without blocking the main thread and gives up after about two seconds.
// Main thread only.
class FrontWindowOption {
public:
    static constexpr const char* enabledKey = "newFile.frontWindow";
    static constexpr const char* shortcutKey = "newFile.frontWindowShortcut";
    // Control-Option-Command-N (Command is the Super key on Linux).
    static Shortcut defaultShortcut() { return Shortcut(45, 11); }

    using Create = std::function<void(const FileKind&, const std::filesystem::path&)>;
    using ChooseKind = std::function<std::optional<FileKind>(const std::vector<FileKind>&)>;
    using RunInBackground = std::function<void(std::function<void()>)>;

    FrontWindowOption(AppServices& services, FileManager* fileManager, NewFileAlerts& alerts, const AppLookup* appLookup,
                      Create create, ChooseKind chooseKind, RunInBackground runInBackground);
    ~FrontWindowOption();
    FrontWindowOption(const FrontWindowOption&) = delete;
    FrontWindowOption& operator=(const FrontWindowOption&) = delete;

    bool isEnabled() const { return isEnabled_; }
    const std::optional<Shortcut>& shortcut() const { return shortcut_; }
    // Stores the shortcut and, while the tool runs and the option is on, registers it.
    void setShortcut(std::optional<Shortcut> shortcut);
    bool isRefused() const { return isRefused_; }
    GlobalHotKey& hotKey() { return *hotKey_; }
    bool isRunning() const { return isRunning_; }
    // Emitted when isEnabled, shortcut or isRefused changes.
    Signal<> changed;

    void start();
    // The tool's stop: no longer running, no shortcut registered (it stays stored).
    void stop();
    // The shortcut's action: ask the file manager, offer the kinds, create.
    void run();
    // After the user agreed in an alert: on, stored, registered.
    void turnOn();
    void turnOff();
    void refreshPermission();

    static std::string notPermittedHelp();

private:
    void setEnabled(bool on);
    void setRefused(bool refused);
    void applyShortcut();
    void answered(const FrontFolderResult& result);
    void tell(const char* message, const char* informativeText);
    void tellNotPermitted();

    AppServices& services_;
    FileManager* fileManager_;  // none: the front window's folder cannot be asked
    NewFileAlerts& alerts_;
    const AppLookup* appLookup_;
    Create create_;
    ChooseKind chooseKind_;
    RunInBackground runInBackground_;
    ShortcutSetting shortcutSetting_;
    bool isEnabled_;
    std::optional<Shortcut> shortcut_;
    bool isRefused_ = false;
    bool isRunning_ = false;
    bool asking_ = false;
    std::shared_ptr<GlobalHotKey> hotKey_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Log log_{LogCategory::newFile};
};
