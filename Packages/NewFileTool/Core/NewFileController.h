#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NewFileTool/Core/CrossProcessListener.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Core/FileManager.h"
#include "NewFileTool/Core/FinderAssist.h"
#include "NewFileTool/Core/FinderRequest.h"
#include "NewFileTool/Core/FolderAccess.h"
#include "NewFileTool/Core/MoveReport.h"
#include "NewFileTool/Core/MoveSteps.h"
#include "NewFileTool/Core/NewFileAlerts.h"
#include "NewFileTool/Core/NewFileError.h"
#include "NewFileTool/Core/RequestBatches.h"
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
// processPending() is called; RequestBatches carries the requests out in
// order, in batches, and keeps each in the queue until it is carried out.
// What failed in a batch is told in one alert at its end, with the number of
// requests the queue dropped because Files made them long before they were
// read (RequestQueue::pending).
//
// A cut is carried out once its list is stored where the extension reads it:
// while another process holds the settings' lock the cut stays queued, and the
// batch waits for it (RequestBatches), so that a paste after it finds it and
// a program killed meanwhile finds it queued at its next start; meanwhile
// waitsForSettings() says so. A cut whose list the store refuses (the settings
// file cannot be read or written) fails as any request that cannot be carried
// out does: it leaves the queue, the batch goes on, and its alert says why.
//
// A paste takes the cut list's items that still exist. When the request came
// from an open window and the option is on, the file manager pastes them
// itself: the cut list is only given up once its key was really pressed, and
// a skipped press falls back to our own move. Otherwise the items and the
// destination are noted in the request's journal, the cut list is cleared and
// the items are moved on the background runner, which holds the request until
// the moves are done: should the program end first (a quit before the move
// began, or a kill), the next start finds the request queued with its note and
// moves the items still where they were, never one twice. The report comes
// back through the scheduler, items that could not be moved are cut again
// (unless something else was cut meanwhile), the moved ones are shown and any
// problem is told in one alert.
//
// Open in Terminal notes in the request's journal that the terminal is being
// started before it starts it: a kill before the request leaves the queue
// does not open a second window at the next start (at most once, as suits a
// window). Work handed back after the controller is gone is dropped. Main
// thread only.
class NewFileController {
public:
    struct Ports {
        Scheduler& scheduler;
        const Clock& clock;            // read on the file maker too
        Defaults& sharedDefaults;      // the cut list, shared with the extension
        BackgroundRunner& background;  // moves
        // Drains the queue and makes new files, its jobs one at a time in the
        // order given; apart from `background`, so that a long move never holds
        // up a new file.
        BackgroundRunner& fileMaker;
        NewFileAlerts& alerts;
        FinderAssist& assist;
        FolderAccess& folderAccess;
        const ImageEncoder* imageEncoder = nullptr;  // none: images cannot be made
        FileManager* fileManager = nullptr;          // none: nothing is revealed
        TerminalLauncher* terminal = nullptr;        // none: the terminal cannot be opened
        CrossProcessNotifier* notifier = nullptr;    // none: requests are only found by a drain
        const MoveSteps* moveSteps = nullptr;        // the steps moves are made of; none: the system's
    };

    explicit NewFileController(Ports ports);
    ~NewFileController();
    NewFileController(const NewFileController&) = delete;
    NewFileController& operator=(const NewFileController&) = delete;

    // Listens for the request notification, then drains what is queued already.
    void start();
    // Stops listening, and stops the batch under way after the request it
    // carries out; nothing more is carried out until start().
    void stop();
    // Carries out what is queued as one batch (RequestBatches::run).
    void processPending();
    // Creates a file of `kind` in `folder` and reveals it (the front-window shortcut).
    void create(const FileKind& kind, const std::filesystem::path& folder);

    // The file name of the last file created, kept in memory only.
    const std::optional<std::string>& lastCreated() const { return lastCreated_; }
    // True while the requests from Files wait for the settings: a cut waits
    // until another process lets go of the settings' lock, and the requests
    // after it wait with it.
    bool waitsForSettings() const { return waitsForSettings_; }

    Signal<> changed;  // lastCreated or waitsForSettings changed

private:
    // A failure to tell the user about: an alert's title and sentence.
    struct Problem {
        std::string title;
        std::string sentence;
        bool newFile = false;       // a file could not be created
        bool offersAccess = false;  // a folder grant would solve it
        std::size_t requests = 1;   // the requests it stands for
    };

    // False when the request could not be carried out yet (a cut whose list
    // cannot be stored now). A paste takes the claim while its items move.
    bool carryOut(const FinderRequest& request, std::unique_ptr<RequestQueue::Claim>& claim);
    void setWaitsForSettings(bool waits);
    void tellLeftBehind(std::size_t count);
    // Reveals a file made for a request, or tells why it could not be made.
    void showNewFile(const NewFileResult<std::filesystem::path>& file);
    void paste(const FinderRequest& request, bool intoOpenWindow, bool merging, std::unique_ptr<RequestQueue::Claim>& claim);
    // Moves the items on the background runner. With a claim, the request
    // leaves the queue once they are moved; `resumed`: an earlier run moved
    // some before it ended, and the items no longer where they were are those.
    void moveAndReport(std::vector<std::filesystem::path> sources, std::filesystem::path destination, bool merging,
                       std::shared_ptr<RequestQueue::Claim> claim = nullptr, bool resumed = false);
    void moved(const MoveReport& report);
    void openTerminal(const FinderRequest& request, RequestJournal& journal);
    void reveal(const std::filesystem::path& file);
    // The ways to tell the user. A reported error or problem waits for the
    // end of its batch while a batch's request is carried out, and is alerted
    // at once otherwise; the alert functions open an alert now.
    void reportError(NewFileError error, bool newFile = false);
    void reportProblem(Problem problem);
    // One alert for all; false when the controller went while it was open.
    bool alertProblems(const std::vector<Problem>& problems);
    void alertPasteProblems(const MoveReport& report);
    // Runs an alert and hands its answer to `answered`; false when the
    // controller went meanwhile. The batches wait while it is open.
    bool runAlert(const NewFileAlerts::Alert& alert, const std::function<void(int)>& answered = {});
    // Runs `step` of a batch, collecting the problems it reports.
    template <typename Step>
    void collectingProblems(Step&& step);

    Ports ports_;
    std::optional<std::string> lastCreated_;
    bool waitsForSettings_ = false;
    std::unique_ptr<CrossProcessListener> listener_;
    // Work handed back to the main loop holds a weak copy and does nothing once this is gone.
    std::shared_ptr<NewFileController*> self_ = std::make_shared<NewFileController*>(this);
    RequestBatches batches_;
    // The problems of the batch under way, told at its end.
    std::vector<Problem> batchProblems_;
    bool collecting_ = false;  // while a batch's request is carried out
    // A paste handed to the file manager whose key press has not happened yet;
    // the cut list is spoken for until then.
    bool pasteViaFinderPending_ = false;
    Log log_{LogCategory::newFile};
};
