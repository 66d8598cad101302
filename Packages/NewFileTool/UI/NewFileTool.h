#pragma once
#include <QObject>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NewFileTool/Core/DarwinListener.h"
#include "NewFileTool/Core/ExtensionCheck.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Core/FinderAssist.h"
#include "NewFileTool/Core/FinderRequest.h"
#include "NewFileTool/Core/FolderAccess.h"
#include "NewFileTool/Core/MoveReport.h"
#include "NewFileTool/Core/NewFileError.h"
#include "NewFileTool/Core/NewFileServices.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/PellomarTool.h"

class FileManager;
class FrontWindowOption;

// The New file tool: carries out in the program every request the file
// manager's extension queues (new file, cut, paste, paste and merge, open in
// a terminal), drained when the request notification rings and once at start;
// reveals what it created or moved in the file manager; reports failures in
// alerts. It owns its companions (key presses in the file manager, the
// extension check, folder grants, the front-window shortcut). Main thread
// only; the moves of a paste run on a worker and come back through the scheduler.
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
    const std::optional<std::string>& lastCreated() const { return lastCreated_; }

    FinderAssist& assist() { return assist_; }
    ExtensionCheck& extensionCheck() { return *extensionCheck_; }
    FolderAccess& folderAccess() { return folderAccess_; }
    // Made on first use.
    FrontWindowOption& frontWindow();
    const KeyboardLayout* keyboardLayout() const { return services_.keyboardLayout; }

    // Drains the request queue in slices on the main loop and then carries out
    // each request in order.
    void processPending();

private:
    struct Fallbacks;
    void carryOut(const std::vector<FinderRequest>& requests);
    void createFile(const FinderRequest& request);
    void create(const FileKind& kind, const std::filesystem::path& folder);
    void paste(const FinderRequest& request, bool intoOpenWindow, bool merging);
    void moveAndReport(std::vector<std::filesystem::path> sources, std::filesystem::path destination, bool merging);
    void openTerminal(const FinderRequest& request);
    void reveal(const std::filesystem::path& file);
    void showError(NewFileError error);
    void showPasteProblems(const MoveReport& report);
    void runInBackground(std::function<void()> work);
    void setLastCreated(std::string name);

    AppServices& services_;
    NewFileServices newFile_;
    std::unique_ptr<Fallbacks> fallbacks_;
    std::unique_ptr<NewFileAlerts> ownAlerts_;
    NewFileAlerts& alerts_;
    FileManager* fileManager_;
    FinderAssist assist_;
    std::unique_ptr<ExtensionCheck> extensionCheck_;
    FolderAccess folderAccess_;
    std::unique_ptr<FrontWindowOption> frontWindow_;
    std::optional<std::string> lastCreated_;
    std::unique_ptr<DarwinListener> listener_;
    QMetaObject::Connection activation_;
    // Cleared when the tool goes: work handed back to the main loop checks it first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool draining_ = false;
    bool drainAgain_ = false;
    // A paste handed to the file manager whose key press has not happened yet;
    // the cut list is spoken for until then.
    bool pasteViaFinderPending_ = false;
    SubscriptionBag keep_;
    Log log_{LogCategory::newFile};
};
