#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FinderExtension/Core/Clipboard.h"
#include "FinderExtension/Core/ProgramLauncher.h"
#include "FinderExtension/Core/UserAlert.h"
#include "NewFileTool/Core/CrossProcessListener.h"
#include "NewFileTool/Core/CrossProcessNotifier.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Core/FinderRequest.h"
#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/Log.h"

// The file manager's side of the New file tool: builds the context menus for a
// selection and for a folder's background, turns the chosen entry into a
// request for the main program (or copies paths itself), and answers the main
// program's liveness ping. It never creates, moves or opens files itself.
//
// Threat model: it runs inside the user's file manager, so it must never crash
// or block: a menu reads only the shared suite file and the cached kind list.
// Paths come from the file manager and go out only inside request files (whose
// encoder refuses paths a reader would refuse) and as clipboard text.
//
// Each menu carries its own target: the actions of a menu act on what that menu
// was opened on, so two windows never act on each other's folder. Main thread only.
class FinderSync {
public:
    // The identifier of the New file tool, whose enablement decides whether
    // there is any menu.
    static constexpr const char* newFileToolID = "newFile";

    // What a menu was opened on.
    struct Target {
        std::optional<std::string> folder;  // the folder the entries act on
        std::vector<std::string> items;     // the selected items; empty for a background
        bool isOpenWindow = false;          // opened on the background of an open window
    };

    // One selected item as the file manager reports it: a local path.
    struct SelectedItem {
        std::string path;
        bool isDirectory = false;
    };

    enum class Action { newFile, cut, paste, pasteMerging, copyPath, openTerminal };

    struct MenuItem {
        std::string title;
        std::string symbolName;        // the entry's symbol; empty for a kind
        std::optional<Action> action;  // none for the New file entry, which only holds the kinds
        int tag = 0;                   // kinds: the kind's index in FileKind::all()
        std::string fileExtension;     // kinds: gives the entry its icon
        std::vector<MenuItem> submenu;
    };

    // The entries in their order, and the target every one of them acts on.
    struct Menu {
        std::shared_ptr<const Target> target;
        std::vector<MenuItem> items;
    };

    struct Services {
        CrossProcessNotifier& notifier;
        Defaults& sharedDefaults;
        // The kinds available on this machine, in catalogue order.
        std::function<std::vector<FileKind>()> availableKinds;
        Clipboard& clipboard;
        ProgramLauncher& launcher;
        const Clock& clock;
        UserAlert& alert;
    };

    // Starts answering pings.
    explicit FinderSync(Services services);
    FinderSync(const FinderSync&) = delete;
    FinderSync& operator=(const FinderSync&) = delete;

    // The menu for selected items: a single selected folder is also the target's
    // folder. None when the New file tool is off or no entry applies.
    std::optional<Menu> menuForItems(std::vector<SelectedItem> selection) const;
    // The menu for the background of a window showing `folder` (none when the
    // file manager cannot name a local folder for it).
    std::optional<Menu> menuForContainer(std::optional<std::string> folder) const;

    // Carries out an entry of a menu on that menu's target.
    void perform(Action action, int tag, const Target& target);

    void newFile(int tag, const Target& target);
    void cut(const Target& target);
    void paste(const Target& target);
    void pasteMerging(const Target& target);
    void openTerminal(const Target& target);
    // Puts the items' paths (or else the folder's path) on the clipboard, one per
    // line without a final line break. Refuses paths that are not UTF-8 text,
    // which the clipboard would change into paths of other files.
    void copyPath(const Target& target);

private:
    std::optional<Menu> menu(Target target) const;
    void send(FinderRequest::Action action, const Target& target);
    void answerPing();

    Services services_;
    Log log_{LogCategory::finderExtension};
    CrossProcessListener pingListener_;
};
