#include "NewFileTool/Core/NewFileController.h"

#include <sys/stat.h>

#include <algorithm>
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

// What Open in Terminal notes in its request's journal before the terminal starts.
const std::string terminalStarted = "terminal started";

// What a paste notes in its request's journal before its items move: how, where to, and which.
struct NotedPaste {
    bool merging = false;
    fs::path destination;
    std::vector<fs::path> sources;
};

// The note's fields are separated by NUL, which no path holds.
std::string pasteNote(const NotedPaste& paste) {
    std::string note = paste.merging ? "merge" : "move";
    note += '\0';
    note += paste.destination.string();
    for (const auto& source : paste.sources) {
        note += '\0';
        note += source.string();
    }
    return note;
}

// The paste an earlier run noted; none when the note is of something else.
std::optional<NotedPaste> notedPaste(const std::optional<std::string>& note) {
    if (!note) return std::nullopt;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at; (at = note->find('\0', from)) != std::string::npos; from = at + 1)
        fields.push_back(note->substr(from, at - from));
    fields.push_back(note->substr(from));
    if (fields.size() < 3 || (fields[0] != "move" && fields[0] != "merge")) return std::nullopt;
    return NotedPaste{fields[0] == "merge", fields[1], {fields.begin() + 2, fields.end()}};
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

NewFileController::NewFileController(Ports ports)
    : ports_(ports),
      batches_(
          {.scheduler = ports.scheduler, .clock = ports.clock, .fileMaker = ports.fileMaker, .imageEncoder = ports.imageEncoder},
          {.writableFolders =
               [this] { return ports_.folderAccess.isNeeded() ? std::optional(ports_.folderAccess.folders()) : std::nullopt; },
           .carryOut =
               [this](const FinderRequest& request, std::unique_ptr<RequestQueue::Claim>& claim) {
                   bool done = true;
                   collectingProblems([&] { done = carryOut(request, claim); });
                   // Only a cut waits (for the settings' lock); the batch waits at it.
                   setWaitsForSettings(!done);
                   return done;
               },
           .leftBehind = [this](std::size_t count) { collectingProblems([&] { tellLeftBehind(count); }); },
           .showNewFile = [this](const NewFileResult<fs::path>& file) { collectingProblems([&] { showNewFile(file); }); },
           .finishBatch = [this] { return alertProblems(std::exchange(batchProblems_, {})); }}) {}

NewFileController::~NewFileController() {
    if (listener_) listener_->stop();
}

void NewFileController::start() {
    batches_.start();
    batchProblems_.clear();
    // Requests ring while the tool runs; the handler only hands over to the main loop.
    listener_.reset();
    if (ports_.notifier) {
        std::weak_ptr<NewFileController*> weak = self_;
        listener_ = std::make_unique<CrossProcessListener>(*ports_.notifier, RequestChannel::finderRequest,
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
    batches_.stop();
    setWaitsForSettings(false);
    if (!listener_) return;
    listener_->stop();
    listener_.reset();
}

void NewFileController::processPending() {
    batches_.run();
}

template <typename Step>
void NewFileController::collectingProblems(Step&& step) {
    collecting_ = true;
    step();
    collecting_ = false;
}

bool NewFileController::carryOut(const FinderRequest& request, std::unique_ptr<RequestQueue::Claim>& claim) {
    return std::visit(
        [&](const auto& action) {
            using A = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<A, FinderRequest::NewFile>) {
                // Made on the file maker (RequestBatches).
            } else if constexpr (std::is_same_v<A, FinderRequest::Cut>) {
                switch (CutList{ports_.sharedDefaults}.store(action.paths)) {
                    case Defaults::Outcome::stored:
                        log_.info("Cut %ld items", static_cast<long>(action.paths.size()));
                        break;
                    case Defaults::Outcome::waiting:
                        // Stored now or not at all: a list kept in memory for later
                        // would be lost with the process, and the cut with it.
                        return false;
                    case Defaults::Outcome::refused:
                        // Trying again would hold every later request for as long
                        // as the file stays so: the cut fails and the user is told
                        // (the store has logged the file and the reason).
                        log_.error("Cut of %ld items failed: the settings refused its list",
                                   static_cast<long>(action.paths.size()));
                        reportProblem({localized("The items could not be cut"),
                                       localized("Pellomar Kit could not save the list of cut items in its settings: the "
                                                 "settings file cannot be read or written (it may belong to another user, "
                                                 "or the disk may be full or read-only). The items stay where they are.")});
                        break;
                }
            } else if constexpr (std::is_same_v<A, FinderRequest::Paste>) {
                paste(request, action.intoOpenWindow, false, claim);
            } else if constexpr (std::is_same_v<A, FinderRequest::PasteMerging>) {
                paste(request, false, true, claim);
            } else {
                openTerminal(request, claim->journal());
            }
            return true;
        },
        request.action);
}

void NewFileController::setWaitsForSettings(bool waits) {
    if (waitsForSettings_ == waits) return;
    waitsForSettings_ = waits;
    changed.emit();
}

void NewFileController::tellLeftBehind(std::size_t count) {
    reportProblem({localized("A request from Files was not carried out"),
                   localized("Requests that Files made more than a minute before Pellomar Kit could read them, for "
                             "instance while it was not running, are left out, so that nothing happens long after you asked. "
                             "Choose the command in Files again if you still want it."),
                   false, false, count});
}

void NewFileController::showNewFile(const NewFileResult<fs::path>& file) {
    if (file) return reveal(*file);
    log_.error("New file failed: %s", description(file.error()));
    reportError(file.error(), true);
}

void NewFileController::create(const FileKind& kind, const fs::path& folder) {
    auto failed = [this](NewFileError error, const char* description) {
        log_.error("New file in front window failed: %s", description);
        reportError(error, true);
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
    log_.info("Created a %s file", file.extension().string().substr(file.extension().empty() ? 0 : 1));
    if (ports_.fileManager) ports_.fileManager->showItems({file});
    ports_.assist.startRenameIfWanted();
}

void NewFileController::paste(const FinderRequest& request, bool intoOpenWindow, bool merging,
                              std::unique_ptr<RequestQueue::Claim>& claim) {
    const CutList cutList{ports_.sharedDefaults};
    // An earlier run ended while this paste's items moved: the rest move now, as noted.
    if (auto noted = notedPaste(claim->journal().entry())) {
        log_.info("Finishing a paste of %ld items that was cut short", static_cast<long>(noted->sources.size()));
        // The earlier run may have ended before it cleared the cut list.
        const auto cut = cutList.paths();
        if (std::equal(cut.begin(), cut.end(), noted->sources.begin(), noted->sources.end(),
                       [](const std::string& item, const fs::path& source) { return item == source.string(); }))
            cutList.clear();
        return moveAndReport(std::move(noted->sources), std::move(noted->destination), noted->merging, std::move(claim), true);
    }
    // The sources; the items of a paste still being handed to the file manager are spoken for.
    if (pasteViaFinderPending_) return;
    std::vector<fs::path> sources;
    for (const auto& path : cutList.paths()) {
        if (FinderRequest::isAcceptablePath(path)) sources.emplace_back(path);
    }
    if (sources.empty()) return;
    // The destination; on failure the cut list stays for a paste elsewhere.
    const auto destination = NewFileService::folder(request.folderPath);
    if (!destination) return reportError(NewFileError::notAFolder);
    // The confined build's grants, destination first, then each source's folder.
    FolderAccess& access = ports_.folderAccess;
    if (access.isNeeded()) {
        bool covered = access.covers(*destination);
        for (std::size_t i = 0; covered && i < sources.size(); ++i) covered = access.covers(sources[i].parent_path());
        if (!covered) return reportError(NewFileError::noAccess);
    }
    // The items that are still there.
    std::vector<fs::path> present;
    std::copy_if(sources.begin(), sources.end(), std::back_inserter(present), exists);
    // The file manager pastes when asked in its window and the option is on.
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
                controller.log_.info("Pasting %ld items through Files", static_cast<long>(present.size()));
                if (present.size() < sources.size()) {
                    MoveReport report;
                    for (const auto& source : sources) {
                        if (std::find(present.begin(), present.end(), source) == present.end()) report.missing.push_back(source);
                    }
                    controller.alertPasteProblems(report);
                }
            });
        if (handedOver) {
            pasteViaFinderPending_ = true;
            return;
        }
    }
    // Otherwise the program moves every source itself, noted first so that a
    // restart finishes the moves should the program end during them.
    if (!claim->journal().note(pasteNote({merging, *destination, sources})))
        log_.error("Could not note a paste in its request's journal; should it be cut short, the rest stay where they are");
    cutList.clear();
    moveAndReport(std::move(sources), *destination, merging, std::move(claim));
}

void NewFileController::moveAndReport(std::vector<fs::path> sources, fs::path destination, bool merging,
                                      std::shared_ptr<RequestQueue::Claim> claim, bool resumed) {
    // The job holds only its own copies, the steps and the scheduler, which outlive the runner.
    std::weak_ptr<NewFileController*> weak = self_;
    const MoveSteps& steps = ports_.moveSteps ? *ports_.moveSteps : MoveSteps::system();
    ports_.background.run([weak, &scheduler = ports_.scheduler, &steps, sources = std::move(sources),
                           destination = std::move(destination), merging, claim = std::move(claim), resumed] {
        auto report = merging ? FileMover::merge(sources, destination, steps) : FileMover::move(sources, destination, steps);
        // The items gone from where they were are those the earlier run moved.
        if (resumed) report.missing.clear();
        // Moved: the request leaves the queue, with its note.
        if (claim) claim->done();
        scheduler.post([weak, report = std::move(report)] {
            if (auto self = weak.lock()) (*self)->moved(report);
        });
    });
}

void NewFileController::moved(const MoveReport& report) {
    log_.info("Pasted %ld, missing %ld, failed %ld", static_cast<long>(report.moved.size()),
              static_cast<long>(report.missing.size()), static_cast<long>(report.failed.size()));
    // Items that could not be moved stay cut, unless the user cut something else meanwhile.
    const CutList cutList{ports_.sharedDefaults};
    if (!report.failed.empty() && !cutList.hasItems()) {
        std::vector<std::string> left;
        for (const auto& item : report.failed) left.push_back(item.string());
        cutList.set(left);
    }
    if (!report.moved.empty() && ports_.fileManager) ports_.fileManager->showItems(report.moved);
    if (!report.missing.empty() || !report.failed.empty()) alertPasteProblems(report);
}

void NewFileController::openTerminal(const FinderRequest& request, RequestJournal& journal) {
    // Started by a run that ended before the request left the queue: one window is enough.
    if (journal.entry() == terminalStarted) return log_.info("The terminal was started before a restart; not started again");
    const auto folder = NewFileService::folder(request.folderPath);
    if (!folder) return reportError(NewFileError::notAFolder);
    TerminalLauncher* terminal = ports_.terminal;
    if (!terminal || !terminal->isAvailable()) {
        log_.error("No terminal program found");
        return reportProblem(
            {localized("The terminal could not be opened"),
             localized("No terminal program was found. Install one, such as GNOME Terminal or xterm, then try again.")});
    }
    if (ports_.folderAccess.isNeeded() && !ports_.folderAccess.covers(*folder)) return reportError(NewFileError::noAccess);
    // Noted before it starts, so that a restart never opens a second window.
    if (!journal.note(terminalStarted)) log_.error("Could not note the terminal's start in its request's journal");
    if (!terminal->open(*folder)) {
        log_.error("The terminal could not be started");
        reportProblem({localized("The terminal could not be opened"), localized("The terminal program could not be started.")});
    }
}

void NewFileController::reportError(NewFileError error, bool newFile) {
    reportProblem({NewFileErrorText::title(error), NewFileErrorText::sentence(error), newFile, error == NewFileError::noAccess});
}

void NewFileController::reportProblem(Problem problem) {
    if (collecting_) return batchProblems_.push_back(std::move(problem));
    alertProblems({std::move(problem)});
}

bool NewFileController::alertProblems(const std::vector<Problem>& problems) {
    if (problems.empty()) return true;
    NewFileAlerts::Alert alert{NewFileAlerts::Alert::Style::warning, problems.front().title, problems.front().sentence, {}};
    bool offersAccess = problems.front().offersAccess;
    std::size_t count = 0;
    for (const auto& problem : problems) count += problem.requests;
    if (count > 1) {
        // One alert for the batch: how many failed, and each reason once.
        const bool allNewFiles = std::all_of(problems.begin(), problems.end(), [](const Problem& p) { return p.newFile; });
        alert.message = filled(allNewFiles ? localized("%@ new files could not be created")
                                           : localized("%@ requests from Files could not be carried out"),
                               std::to_string(count));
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
    batches_.hold();
    const int choice = ports_.alerts.run(alert);
    if (weak.expired()) return false;
    if (answered) answered(choice);
    if (weak.expired()) return false;
    batches_.release();
    return true;
}

void NewFileController::alertPasteProblems(const MoveReport& report) {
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
