#pragma once
#include <QObject>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NewFileTool/Core/ExtensionCheck.h"
#include "NewFileTool/Core/FinderAssist.h"
#include "NewFileTool/Core/FolderAccess.h"
#include "NewFileTool/Core/NewFileController.h"
#include "NewFileTool/Core/NewFileServices.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/Core/WindowManagerName.h"

class FrontWindowOption;

// The New file tool as the shell sees it: the controller that carries out the
// extension's requests (NewFileController), its companions (key presses in the
// file manager, the extension check, folder grants, the front-window
// shortcut) and the views. Main thread only.
class NewFileTool final : public PellomarTool {
public:
    static constexpr const char* toolID = "newFile";

    NewFileTool(AppServices& services, NewFileServices own);
    ~NewFileTool() override;

    std::string id() const override { return toolID; }
    std::string name() const override;
    std::string summary() const override;
    std::string symbolName() const override { return "doc.badge.plus"; }
    ToolCategory category() const override { return ToolCategory::finder; }
    std::vector<PermissionUse> permissionUses() const override;
    MenuBarIndicator menuBarIndicator() const override { return MenuBarIndicator::none; }
    void start() override;
    void stop() override;
    ViewPtr makeStatus() override;
    ViewPtr makeControl() override;
    ViewPtr makeMain() override;
    ViewPtr makeSettings() override;
    ViewPtr makeOnboardingStep() override;
    std::vector<std::string> helpSteps() const override;
    std::optional<std::string> diagnosticDetail() const override;

    // The file name of the last file this tool created, kept in memory only.
    const std::optional<std::string>& lastCreated() const { return controller_->lastCreated(); }
    // Whether the requests from Files wait for another process to let go of the settings.
    bool waitsForSettings() const { return controller_->waitsForSettings(); }

    FinderAssist& assist() { return assist_; }
    ExtensionCheck& extensionCheck() { return *extensionCheck_; }
    FolderAccess& folderAccess() { return folderAccess_; }
    // Made on first use.
    FrontWindowOption& frontWindow();
    const KeyboardLayout* keyboardLayout() const { return services_.keyboardLayout; }
    // The window manager's name as last asked, for the note on the order of the
    // shortcut's keys; the settings page asks again when it shows.
    WindowManagerName& windowManager() { return windowManager_; }

    // Drains the request queue off the main loop and then carries out each
    // request in order.
    void processPending() { controller_->processPending(); }

private:
    struct Fallbacks;

    AppServices& services_;
    WindowManagerName windowManager_;
    NewFileServices newFile_;
    std::unique_ptr<Fallbacks> fallbacks_;
    std::unique_ptr<NewFileAlerts> ownAlerts_;
    NewFileAlerts& alerts_;
    std::unique_ptr<WorkerThread> ownWorker_;  // only when the services have no runner
    BackgroundRunner& background_;
    // Reads the request queue and makes new files, apart from `background_`
    // (moves), so that a long move never holds up a new file.
    std::unique_ptr<WorkerThread> ownFileMaker_;  // only when the services have no file maker
    BackgroundRunner& fileMaker_;
    FinderAssist assist_;
    std::unique_ptr<ExtensionCheck> extensionCheck_;
    FolderAccess folderAccess_;
    std::unique_ptr<NewFileController> controller_;
    std::unique_ptr<FrontWindowOption> frontWindow_;
    QMetaObject::Connection activation_;
    // Cleared when the tool goes: work handed back to the main loop checks it first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SubscriptionBag keep_;
};
