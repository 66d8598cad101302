#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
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
#include "NewFileTool/Core/RequestQueue.h"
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
// processPending() is called. Requests are carried out in the order queued,
// one batch (the requests of one drain) at a time, in slices on the main loop
// of at most sliceBudget each, so that a flood of requests never holds it.
// The queue is drained and new files are made on the file maker, a worker of
// their own, so that a slow disk never holds the main loop either: the worker
// makes the new files of a run of them in order and hands back what it made
// every sliceBudget; the main loop reveals each, in order, before it carries
// out the next request.
// A request stays in the queue until it is carried out (RequestQueue::take):
// a new file leaves it once made, on the file maker, the other requests once
// carried out on the main loop. stop() ends the batch after the request under
// way and leaves the rest queued for the next start, which carries them out.
// A ring while a batch is drained or carried out, or while one of the
// controller's alerts is open, asks for one more batch after it: a batch never
// starts inside another one's alert. What failed in a batch is told in one
// alert at its end.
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
        DarwinNotifier* notifier = nullptr;          // none: requests are only found by a drain
    };

    // How long one slice of carrying out a batch may hold the main loop, and
    // how long the file maker works before it hands back what it made; each
    // does at least one request.
    static constexpr std::chrono::milliseconds sliceBudget{5};

    explicit NewFileController(Ports ports);
    ~NewFileController();
    NewFileController(const NewFileController&) = delete;
    NewFileController& operator=(const NewFileController&) = delete;

    // Listens for the request notification, then drains what is queued already.
    void start();
    // Stops listening, and stops the batch under way after the request it
    // carries out; nothing more is carried out until start().
    void stop();
    // Drains the request queue on the file maker and then carries out each
    // request in order.
    void processPending();
    // Creates a file of `kind` in `folder` and reveals it (the front-window shortcut).
    void create(const FileKind& kind, const std::filesystem::path& folder);

    // The file name of the last file created, kept in memory only.
    const std::optional<std::string>& lastCreated() const { return lastCreated_; }

    Signal<> changed;  // lastCreated changed

private:
    // A failure to tell the user about: an alert's title and sentence.
    struct Problem {
        std::string title;
        std::string sentence;
        bool newFile = false;       // a file could not be created
        bool offersAccess = false;  // a folder grant would solve it
    };
    struct Batch;

    void carryOutSlice(const std::shared_ptr<Batch>& batch);
    // Hands the file maker the batch's new files from the first one not handed yet.
    void makeFiles(const std::shared_ptr<Batch>& batch);
    void made(const std::shared_ptr<Batch>& batch, std::vector<std::optional<NewFileResult<std::filesystem::path>>> files);
    // Reveals a file made for a request, or tells why it could not be made.
    void fileMade(const NewFileResult<std::filesystem::path>& file);
    void carryOut(const FinderRequest& request);
    void paste(const FinderRequest& request, bool intoOpenWindow, bool merging);
    void moveAndReport(std::vector<std::filesystem::path> sources, std::filesystem::path destination, bool merging);
    void moved(const MoveReport& report);
    void openTerminal(const FinderRequest& request);
    void reveal(const std::filesystem::path& file);
    void showError(NewFileError error, bool newFile = false);
    // Collected while a batch is carried out, else told at once.
    void report(Problem problem);
    // Tells the problems in one alert; false when the controller went while it was open.
    bool tell(const std::vector<Problem>& problems);
    void showPasteProblems(const MoveReport& report);
    // Runs an alert and hands its answer to `answered`; false when the
    // controller went meanwhile.
    bool runAlert(const NewFileAlerts::Alert& alert, const std::function<void(int)>& answered = {});
    // Drains again when a ring came while busy, once no batch and no alert holds the queue.
    void resumeIfIdle();

    Ports ports_;
    std::optional<std::string> lastCreated_;
    std::unique_ptr<DarwinListener> listener_;
    // Work handed back to the main loop holds a weak copy and does nothing once this is gone.
    std::shared_ptr<NewFileController*> self_ = std::make_shared<NewFileController*>(this);
    // Set by stop() and at destruction; start() makes a new one. Work handed
    // out holds the flag it was given, and a batch carries out no request once it is set.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    bool busy_ = false;  // a batch is being drained or carried out
    int alertsOpen_ = 0;
    bool drainAgain_ = false;
    std::vector<Problem>* batchProblems_ = nullptr;  // while a slice runs
    // A paste handed to the file manager whose key press has not happened yet;
    // the cut list is spoken for until then.
    bool pasteViaFinderPending_ = false;
    Log log_{LogCategory::newFile};
};
