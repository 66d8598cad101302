#include "NewFileTool/Core/NewFileController.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <iterator>
#include <utility>

#include "NewFileTool/Core/CutList.h"
#include "NewFileTool/Core/FileCreator.h"
#include "NewFileTool/Core/FileMover.h"
#include "NewFileTool/Core/NewFileService.h"
#include "NewFileTool/Core/NewFileTexts.h"
#include "NewFileTool/Core/RequestChannel.h"

namespace fs = std::filesystem;

using NewFileTexts::localized;

namespace {
std::string joinedNames(const std::vector<fs::path>& items) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += ", ";
        text += item.filename().string();
    }
    return text;
}

std::string filled(std::string format, const std::string& value) {
    const auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, value);
    return format;
}

// An item is there when something exists at its path (a dangling link too).
bool exists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isNewFile(const FinderRequest& request) {
    return std::holds_alternative<FinderRequest::NewFile>(request.action);
}

// Makes the file of a new-file request, on the file maker: the folder is
// checked first, then the grant (`grants` none: every folder may be written),
// then the file is made.
NewFileResult<fs::path> makeFile(const FinderRequest& request, const std::optional<std::vector<fs::path>>& grants,
                                 const ImageEncoder* encoder) {
    const auto folder = NewFileService::folder(request.folderPath);
    if (!folder) return folder.error();
    if (grants && !FolderAccess::isInside(*folder, *grants)) return NewFileError::noAccess;
    return NewFileService::handle(request, encoder);
}

// How a failure to make a file is named in the log.
const char* description(NewFileError error) {
    switch (error) {
        case NewFileError::unknownKind:
            return "unknownKind";
        case NewFileError::notAFolder:
            return "notAFolder";
        case NewFileError::noAccess:
            return "noAccess";
        case NewFileError::noFreeName:
            return "noFreeName";
        case NewFileError::couldNotWrite:
            break;
    }
    return "couldNotWrite";
}
}  // namespace

NewFileController::NewFileController(Ports ports) : ports_(ports) {}

NewFileController::~NewFileController() {
    // Work still with the file maker stops after the request under way.
    stopped_->store(true);
    if (listener_) listener_->stop();
}

void NewFileController::start() {
    if (stopped_->load()) {
        // The batch cut short by stop() ends where it is; its work still
        // handed back finds its own flag set and does nothing.
        stopped_ = std::make_shared<std::atomic<bool>>(false);
        busy_ = false;
        drainAgain_ = false;
    }
    // Requests ring while the tool runs; the handler only hands over to the main loop.
    listener_.reset();
    if (ports_.notifier) {
        std::weak_ptr<NewFileController*> weak = self_;
        listener_ = std::make_unique<DarwinListener>(*ports_.notifier, RequestChannel::finderRequest,
                                                     [&scheduler = ports_.scheduler, weak] {
                                                         scheduler.post([weak] {
                                                             if (auto self = weak.lock()) (*self)->processPending();
                                                         });
                                                     });
    }
    // A request that made the extension start the program is handled now.
    processPending();
}

void NewFileController::stop() {
    // The batch under way stops after the request it carries out; the rest stay
    // queued for the next start.
    if (busy_ && !stopped_->load()) log_.info("Stopping; the requests not carried out yet stay queued");
    stopped_->store(true);
    if (!listener_) return;
    listener_->stop();
    listener_.reset();
}

struct NewFileController::Batch {
    RequestQueue queue;
    // Set when the controller stops: the batch carries out no more requests.
    std::shared_ptr<const std::atomic<bool>> stopped;
    // Shared with the file maker, which reads the new files it makes from
    // here. Each is still queued until it is taken.
    std::shared_ptr<const std::vector<RequestQueue::Pending>> requests;
    std::size_t next = 0;  // each request is carried out once, in order
    // The first request the file maker has not made a file for yet; its
    // results for the requests from `next` up to there wait here, in order.
    std::size_t unmade = 0;
    // None where another drain took the request first.
    std::deque<std::optional<NewFileResult<fs::path>>> files;
    bool making = false;   // a job of the batch is with the file maker
    bool waiting = false;  // the slices wait for that job's files
    std::vector<Problem> problems;
};

void NewFileController::processPending() {
    // One batch at a time: a ring during a batch or an alert asks for one more after it.
    if (busy_ || alertsOpen_ > 0) {
        drainAgain_ = true;
        return;
    }
    // Stopped, the tool leaves the requests queued for its next start.
    if (stopped_->load()) return;
    const auto queue = RequestChannel::queue();
    if (!queue) {
        log_.error("App Group container unavailable");
        return;
    }
    busy_ = true;
    // The queue's files are read on the file maker too; the batch comes back to the main loop.
    std::weak_ptr<NewFileController*> weak = self_;
    ports_.fileMaker.run([weak, queue = *queue, stopped = stopped_, &clock = ports_.clock, &scheduler = ports_.scheduler] {
        auto requests = queue.pending(clock.now(), stopped.get());
        if (stopped->load()) return;
        auto batch = std::make_shared<Batch>(Batch{.queue = queue, .stopped = stopped});
        batch->requests = std::make_shared<const std::vector<RequestQueue::Pending>>(std::move(requests));
        scheduler.post([weak, batch] {
            if (auto self = weak.lock()) (*self)->carryOutSlice(batch);
        });
    });
}

void NewFileController::carryOutSlice(const std::shared_ptr<Batch>& batch) {
    const auto start = ports_.clock.now();
    const auto& requests = *batch->requests;
    batchProblems_ = &batch->problems;
    while (batch->next < requests.size()) {
        // Stopped: the requests from here on stay queued.
        if (batch->stopped->load()) break;
        const RequestQueue::Pending& pending = requests[batch->next];
        const FinderRequest& request = pending.request;
        if (isNewFile(request)) {
            if (batch->files.empty()) {
                // Its file is made on the file maker; the batch goes on when it is back.
                if (!batch->making) {
                    batch->unmade = batch->next;
                    makeFiles(batch);
                }
                batch->waiting = true;
                break;
            }
            if (const auto& file = batch->files.front()) fileMade(*file);
            batch->files.pop_front();
        } else {
            // Out of the queue once carried out; skipped when another drain has it.
            batch->queue.take(pending, [&] { carryOut(request); });
        }
        ++batch->next;
        const auto now = ports_.clock.now();
        if (now < start || now - start >= sliceBudget) break;
    }
    batchProblems_ = nullptr;
    if (batch->waiting || batch->stopped->load()) return;
    if (batch->next < requests.size()) {
        std::weak_ptr<NewFileController*> weak = self_;
        ports_.scheduler.post([weak, batch] {
            if (auto self = weak.lock()) (*self)->carryOutSlice(batch);
        });
        return;
    }
    // The alert opens while the batch still holds the queue: a ring meanwhile waits for it.
    if (!tell(batch->problems)) return;
    busy_ = false;
    resumeIfIdle();
}

void NewFileController::makeFiles(const std::shared_ptr<Batch>& batch) {
    batch->making = true;
    // The grants as they are now; the maker never touches the controller.
    std::optional<std::vector<fs::path>> grants;
    if (ports_.folderAccess.isNeeded()) grants = ports_.folderAccess.folders();
    std::weak_ptr<NewFileController*> weak = self_;
    ports_.fileMaker.run([weak, queue = batch->queue, stopped = batch->stopped, batch, requests = batch->requests,
                          from = batch->unmade, grants = std::move(grants), encoder = ports_.imageEncoder, &clock = ports_.clock,
                          &scheduler = ports_.scheduler] {
        // Up to the next request that is not a new file: that one is carried
        // out on the main loop once these files are revealed. Each request
        // leaves the queue once its file is made (or failed); when the
        // controller stops (the program quits), the maker stops after the file
        // under way and the rest stay queued.
        std::vector<std::optional<NewFileResult<fs::path>>> files;
        const auto start = clock.now();
        for (auto i = from; i < requests->size() && isNewFile((*requests)[i].request) && !stopped->load(); ++i) {
            auto& file = files.emplace_back();
            queue.take((*requests)[i], [&] { file.emplace(makeFile((*requests)[i].request, grants, encoder)); });
            const auto now = clock.now();
            if (now < start || now - start >= sliceBudget) break;
        }
        scheduler.post([weak, batch, files = std::move(files)]() mutable {
            if (auto self = weak.lock()) (*self)->made(batch, std::move(files));
        });
    });
}

void NewFileController::made(const std::shared_ptr<Batch>& batch, std::vector<std::optional<NewFileResult<fs::path>>> files) {
    if (batch->stopped->load()) return;
    batch->making = false;
    const bool any = !files.empty();  // the maker makes at least one unless stopped
    batch->unmade += files.size();
    for (auto& file : files) batch->files.push_back(std::move(file));
    // The maker goes on with the run while the main loop reveals these.
    const auto& requests = *batch->requests;
    if (any && batch->unmade < requests.size() && isNewFile(requests[batch->unmade].request)) makeFiles(batch);
    if (std::exchange(batch->waiting, false)) carryOutSlice(batch);
}

void NewFileController::resumeIfIdle() {
    if (!busy_ && alertsOpen_ == 0 && std::exchange(drainAgain_, false)) processPending();
}

void NewFileController::carryOut(const FinderRequest& request) {
    std::visit(
        [&](const auto& action) {
            using A = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<A, FinderRequest::NewFile>) {
                // Made on the file maker (makeFiles).
            } else if constexpr (std::is_same_v<A, FinderRequest::Cut>) {
                CutList{ports_.sharedDefaults}.set(action.paths);
                log_.info("Cut %{public}ld items", static_cast<long>(action.paths.size()));
            } else if constexpr (std::is_same_v<A, FinderRequest::Paste>) {
                paste(request, action.intoOpenWindow, false);
            } else if constexpr (std::is_same_v<A, FinderRequest::PasteMerging>) {
                paste(request, false, true);
            } else {
                openTerminal(request);
            }
        },
        request.action);
}

void NewFileController::fileMade(const NewFileResult<fs::path>& file) {
    if (file) return reveal(*file);
    log_.error("New file failed: %{public}s", description(file.error()));
    showError(file.error(), true);
}

void NewFileController::create(const FileKind& kind, const fs::path& folder) {
    auto failed = [this](NewFileError error, const char* description) {
        log_.error("New file in front window failed: %{public}s", description);
        showError(error, true);
    };
    if (ports_.folderAccess.isNeeded() && !ports_.folderAccess.covers(folder)) return failed(NewFileError::noAccess, "noAccess");
    const auto file = FileCreator::create(kind, folder, ports_.imageEncoder);
    if (!file) return failed(file.error(), description(file.error()));
    reveal(*file);
}

void NewFileController::reveal(const fs::path& file) {
    std::string name = file.filename().string();
    if (lastCreated_ != name) {
        lastCreated_ = std::move(name);
        changed.emit();
    }
    log_.info("Created a %{public}s file", file.extension().string().substr(file.extension().empty() ? 0 : 1));
    if (ports_.fileManager) ports_.fileManager->showItems({file});
    ports_.assist.startRenameIfWanted();
}

void NewFileController::paste(const FinderRequest& request, bool intoOpenWindow, bool merging) {
    const CutList cutList{ports_.sharedDefaults};
    // 1. The sources; the items of a paste still being handed to the file manager are spoken for.
    if (pasteViaFinderPending_) return;
    std::vector<fs::path> sources;
    for (const auto& path : cutList.paths()) {
        if (FinderRequest::isAcceptablePath(path)) sources.emplace_back(path);
    }
    if (sources.empty()) return;
    // 2. The destination; on failure the cut list stays for a paste elsewhere.
    const auto destination = NewFileService::folder(request.folderPath);
    if (!destination) return showError(NewFileError::notAFolder);
    // 3. The store edition's grants, destination first, then each source's folder.
    FolderAccess& access = ports_.folderAccess;
    if (access.isNeeded()) {
        bool covered = access.covers(*destination);
        for (std::size_t i = 0; covered && i < sources.size(); ++i) covered = access.covers(sources[i].parent_path());
        if (!covered) return showError(NewFileError::noAccess);
    }
    // 5. The items that are still there.
    std::vector<fs::path> present;
    std::copy_if(sources.begin(), sources.end(), std::back_inserter(present), exists);
    // 6. The file manager pastes when asked in its window and the option is on.
    // The cut list is only given up once the key was really pressed; a skipped
    // press falls back to our own move, so no item is left behind silently.
    if (!merging && !present.empty()) {
        std::weak_ptr<NewFileController*> weak = self_;
        const bool handedOver = ports_.assist.pasteViaFinderIfWanted(
            present, intoOpenWindow, [weak, sources, present, destination = *destination](bool posted) {
                auto self = weak.lock();
                if (!self) return;
                NewFileController& controller = **self;
                controller.pasteViaFinderPending_ = false;
                CutList{controller.ports_.sharedDefaults}.clear();
                if (!posted) return controller.moveAndReport(sources, destination, false);
                controller.log_.info("Pasting %{public}ld items via Finder", static_cast<long>(present.size()));
                if (present.size() < sources.size()) {
                    MoveReport report;
                    for (const auto& source : sources) {
                        if (std::find(present.begin(), present.end(), source) == present.end()) report.missing.push_back(source);
                    }
                    controller.showPasteProblems(report);
                }
            });
        if (handedOver) {
            pasteViaFinderPending_ = true;
            return;
        }
    }
    // 4. and 7. The cut list is cleared and the program moves every source itself.
    cutList.clear();
    moveAndReport(std::move(sources), *destination, merging);
}

void NewFileController::moveAndReport(std::vector<fs::path> sources, fs::path destination, bool merging) {
    // The job holds only its own copies and the scheduler, which outlives the runner.
    std::weak_ptr<NewFileController*> weak = self_;
    ports_.background.run(
        [weak, &scheduler = ports_.scheduler, sources = std::move(sources), destination = std::move(destination), merging] {
            auto report = merging ? FileMover::merge(sources, destination) : FileMover::move(sources, destination);
            scheduler.post([weak, report = std::move(report)] {
                if (auto self = weak.lock()) (*self)->moved(report);
            });
        });
}

void NewFileController::moved(const MoveReport& report) {
    log_.info("Pasted %{public}ld, missing %{public}ld, failed %{public}ld", static_cast<long>(report.moved.size()),
              static_cast<long>(report.missing.size()), static_cast<long>(report.failed.size()));
    // Items that could not be moved stay cut, unless the user cut something else meanwhile.
    const CutList cutList{ports_.sharedDefaults};
    if (!report.failed.empty() && !cutList.hasItems()) {
        std::vector<std::string> left;
        for (const auto& item : report.failed) left.push_back(item.string());
        cutList.set(left);
    }
    if (!report.moved.empty() && ports_.fileManager) ports_.fileManager->showItems(report.moved);
    if (!report.missing.empty() || !report.failed.empty()) showPasteProblems(report);
}

void NewFileController::openTerminal(const FinderRequest& request) {
    const auto folder = NewFileService::folder(request.folderPath);
    if (!folder) return showError(NewFileError::notAFolder);
    TerminalLauncher* terminal = ports_.terminal;
    if (!terminal || !terminal->isAvailable()) {
        log_.error("No terminal program found");
        return report(
            {localized("The terminal could not be opened"),
             localized("No terminal program was found. Install one, such as GNOME Terminal or xterm, then try again.")});
    }
    if (ports_.folderAccess.isNeeded() && !ports_.folderAccess.covers(*folder)) return showError(NewFileError::noAccess);
    if (!terminal->open(*folder)) {
        log_.error("The terminal could not be started");
        report({localized("The terminal could not be opened"), localized("The terminal program could not be started.")});
    }
}

void NewFileController::showError(NewFileError error, bool newFile) {
    report({NewFileErrorText::title(error), NewFileErrorText::sentence(error), newFile, error == NewFileError::noAccess});
}

void NewFileController::report(Problem problem) {
    if (batchProblems_) return batchProblems_->push_back(std::move(problem));
    tell({std::move(problem)});
}

bool NewFileController::tell(const std::vector<Problem>& problems) {
    if (problems.empty()) return true;
    NewFileAlerts::Alert alert{NewFileAlerts::Alert::Style::warning, problems.front().title, problems.front().sentence, {}};
    bool offersAccess = problems.front().offersAccess;
    if (problems.size() > 1) {
        // One alert for the batch: how many failed, and each reason once.
        const bool allNewFiles = std::all_of(problems.begin(), problems.end(), [](const Problem& p) { return p.newFile; });
        alert.message = filled(allNewFiles ? localized("%@ new files could not be created")
                                           : localized("%@ requests from Files could not be carried out"),
                               std::to_string(problems.size()));
        std::vector<std::string> reasons;
        for (const auto& problem : problems) {
            offersAccess = offersAccess || problem.offersAccess;
            if (std::find(reasons.begin(), reasons.end(), problem.sentence) == reasons.end()) reasons.push_back(problem.sentence);
        }
        alert.informativeText.clear();
        for (const auto& reason : reasons) alert.informativeText += (alert.informativeText.empty() ? "" : "\n\n") + reason;
    }
    if (offersAccess) alert.buttons = {localized("Add folder or disk…"), localized("Cancel")};
    return runAlert(alert, [this, offersAccess](int choice) {
        if (offersAccess && choice == 0) ports_.folderAccess.add();
    });
}

bool NewFileController::runAlert(const NewFileAlerts::Alert& alert, const std::function<void(int)>& answered) {
    // An alert, and the folder dialog its answer may open, run nested event
    // loops; whatever rings meanwhile waits until they are closed.
    std::weak_ptr<NewFileController*> weak = self_;
    ++alertsOpen_;
    const int choice = ports_.alerts.run(alert);
    if (weak.expired()) return false;
    if (answered) answered(choice);
    if (weak.expired()) return false;
    --alertsOpen_;
    resumeIfIdle();
    return true;
}

void NewFileController::showPasteProblems(const MoveReport& report) {
    std::vector<std::string> paragraphs;
    if (!report.missing.empty()) {
        paragraphs.push_back(
            filled(localized("Not found (moved or removed since you cut them): %@"), joinedNames(report.missing)));
    }
    if (!report.failed.empty()) {
        paragraphs.push_back(
            filled(localized("Could not be moved (no permission, or a folder into itself): %@"), joinedNames(report.failed)));
    }
    if (!report.moved.empty()) paragraphs.push_back(localized("The other items were moved."));
    std::string text;
    for (const auto& paragraph : paragraphs) text += (text.empty() ? "" : "\n\n") + paragraph;
    runAlert({NewFileAlerts::Alert::Style::warning, localized("Not everything could be moved"), text, {}});
}
