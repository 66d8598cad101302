#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NewFileTool/Core/DarwinListener.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Core/FileManager.h"
#include "NewFileTool/Core/FinderAssist.h"
#include "NewFileTool/Core/FinderRequest.h"
#include "NewFileTool/Core/FolderAccess.h"
#include "NewFileTool/Core/MoveReport.h"
#include "NewFileTool/Core/NewFileAlerts.h"
#include "NewFileTool/Core/NewFileError.h"
#include "NewFileTool/Core/TerminalLauncher.h"
#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/Clock.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/ImageEncoder.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"

// Carries out every request the file manager's extension queues: new file,
// cut, paste, paste and merge, open in a terminal. The queue is drained when
// the request notification rings (between start() and stop()) and whenever
// processPending() is called; one drain runs at a time, and a ring during a
// drain asks for one more after it.
//
// A paste takes the cut list's items that still exist. When the request came
// from an open window and the option is on, the file manager pastes them
// itself: the cut list is only given up once its key was really pressed, and
// a skipped press falls back to our own move. Otherwise the cut list is
// cleared and the items are moved on the background runner; the report comes
// back through the scheduler, items that could not be moved are cut again
// (unless something else was cut meanwhile), the moved ones are shown and any
// problem is reported in one alert. Work handed back after the controller is
// gone is dropped. Main thread only.
class NewFileController {
public:
    struct Ports {
        Scheduler& scheduler;
        const Clock& clock;
        Defaults& sharedDefaults;  // the cut list, shared with the extension
        BackgroundRunner& background;
        NewFileAlerts& alerts;
        FinderAssist& assist;
        FolderAccess& folderAccess;
        const ImageEncoder* imageEncoder = nullptr;  // none: images cannot be made
        FileManager* fileManager = nullptr;          // none: nothing is revealed
        TerminalLauncher* terminal = nullptr;        // none: the terminal cannot be opened
        DarwinNotifier* notifier = nullptr;          // none: requests are only found by a drain
    };

    explicit NewFileController(Ports ports);
    ~NewFileController();
    NewFileController(const NewFileController&) = delete;
    NewFileController& operator=(const NewFileController&) = delete;

    // Listens for the request notification, then drains what is queued already.
    void start();
    void stop();
    // Drains the request queue in slices on the main loop and then carries out
    // each request in order.
    void processPending();
    // Creates a file of `kind` in `folder` and reveals it (the front-window shortcut).
    void create(const FileKind& kind, const std::filesystem::path& folder);

    // The file name of the last file created, kept in memory only.
    const std::optional<std::string>& lastCreated() const { return lastCreated_; }

    Signal<> changed;  // lastCreated changed

private:
    void carryOut(const std::vector<FinderRequest>& requests);
    void createFile(const FinderRequest& request);
    void paste(const FinderRequest& request, bool intoOpenWindow, bool merging);
    void moveAndReport(std::vector<std::filesystem::path> sources, std::filesystem::path destination, bool merging);
    void moved(const MoveReport& report);
    void openTerminal(const FinderRequest& request);
    void reveal(const std::filesystem::path& file);
    void showError(NewFileError error);
    void showPasteProblems(const MoveReport& report);

    Ports ports_;
    std::optional<std::string> lastCreated_;
    std::unique_ptr<DarwinListener> listener_;
    // Work handed back to the main loop holds a weak copy and does nothing once this is gone.
    std::shared_ptr<NewFileController*> self_ = std::make_shared<NewFileController*>(this);
    bool draining_ = false;
    bool drainAgain_ = false;
    // A paste handed to the file manager whose key press has not happened yet;
    // the cut list is spoken for until then.
    bool pasteViaFinderPending_ = false;
    Log log_{LogCategory::newFile};
};
