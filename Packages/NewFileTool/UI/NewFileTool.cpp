#include "NewFileTool/UI/NewFileTool.h"

#include <sys/stat.h>
#include <QGuiApplication>
#include <algorithm>
#include <thread>
#include <utility>

#include "NewFileTool/Core/CutList.h"
#include "NewFileTool/Core/FileCreator.h"
#include "NewFileTool/Core/FileManager.h"
#include "NewFileTool/Core/FileMover.h"
#include "NewFileTool/Core/NewFileService.h"
#include "NewFileTool/Core/NewFileTexts.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Core/Unavailable.h"
#include "NewFileTool/UI/FrontWindowOption.h"
#include "NewFileTool/UI/MessageBoxAlerts.h"
#include "NewFileTool/UI/NewFileViews.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/Unavailable.h"

using NewFileTexts::localized;

namespace fs = std::filesystem;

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
}  // namespace

// Stand-ins for services the composition root did not give: nothing rings,
// the extension reads as off, the file manager cannot be restarted.
struct NewFileTool::Fallbacks {
    NoNotifier notifier;
    NoExtensionSettings settings;
    NoFinderRestarter restarter;
};

NewFileTool::NewFileTool(AppServices& services, NewFileServices own)
    : PellomarTool(services.permissions),
      services_(services),
      newFile_(std::move(own)),
      fallbacks_(std::make_unique<Fallbacks>()),
      ownAlerts_(newFile_.alerts ? nullptr : std::make_unique<MessageBoxAlerts>()),
      alerts_(newFile_.alerts ? *newFile_.alerts : *ownAlerts_),
      fileManager_(newFile_.fileManager),
      assist_(services.standardDefaults, newFile_.keyPoster, newFile_.clipboard, services.scheduler),
      extensionCheck_(
          std::make_unique<ExtensionCheck>(newFile_.notifier ? *newFile_.notifier : fallbacks_->notifier,
                                           newFile_.extensionSettings ? *newFile_.extensionSettings : fallbacks_->settings,
                                           newFile_.restarter ? *newFile_.restarter : fallbacks_->restarter, services.scheduler)),
      folderAccess_(services.standardDefaults, newFile_.sandboxed.value_or(services.confined), newFile_.bookmarks,
                    newFile_.chooseFolder ? newFile_.chooseFolder : FolderAccess::Chooser(&NewFileViews::chooseFolder)) {
    // Whatever the pages show follows these models.
    auto notify = [this] { stateChanged.emit(); };
    keep_.add(assist_.changed.connect(notify));
    keep_.add(extensionCheck_->changed.connect(notify));
    keep_.add(folderAccess_.changed.connect(notify));
}

NewFileTool::~NewFileTool() {
    *alive_ = false;
    if (listener_) listener_->stop();
    QObject::disconnect(activation_);
}

std::string NewFileTool::name() const {
    return localized("New file");
}

std::string NewFileTool::summary() const {
    return localized("Create new files with a right-click in Files, like on Windows.");
}

FrontWindowOption& NewFileTool::frontWindow() {
    if (!frontWindow_) {
        std::weak_ptr<bool> alive = alive_;
        frontWindow_ = std::make_unique<FrontWindowOption>(
            services_, newFile_.fileManager, alerts_, newFile_.appLookup,
            [this, alive](const FileKind& kind, const fs::path& folder) {
                if (auto a = alive.lock(); a && *a) create(kind, folder);
            },
            newFile_.chooseKind, [this](std::function<void()> work) { runInBackground(std::move(work)); });
        keep_.add(frontWindow_->changed.connect([this] { stateChanged.emit(); }));
    }
    return *frontWindow_;
}

std::vector<PermissionUse> NewFileTool::permissionUses() const {
    auto* self = const_cast<NewFileTool*>(this);
    return {
        {ToolPermission::accessibility, localized("Type the name directly"), assist_.directRename()},
        {ToolPermission::accessibility, localized("Paste via Files (Ctrl+Z works)"), assist_.pasteViaFinder()},
        {ToolPermission::finderAutomation, localized("New file in the front Files window"), self->frontWindow().isEnabled()},
    };
}

std::vector<std::string> NewFileTool::helpSteps() const {
    return {
        localized("Right-click on an empty spot in a Files window, or on a folder, and choose New file. Pick a type "
                  "and type the name."),
        localized("Cut and paste like Windows: right-click files and choose Cut, then right-click in another folder and "
                  "choose Paste here. Paste and merge joins folders with the same name."),
        localized("Copy path and Open in Terminal are in the same right-click menu."),
        localized("No New file in the menu? Its page in this window shows what is wrong and has a button to fix it."),
    };
}

std::optional<std::string> NewFileTool::diagnosticDetail() const {
    std::string line = "extension ";
    switch (extensionCheck_->result()) {
        case ExtensionCheck::Result::checking:
            line += "checking";
            break;
        case ExtensionCheck::Result::working:
            line += "working";
            break;
        case ExtensionCheck::Result::off:
            line += "off";
            break;
        case ExtensionCheck::Result::notResponding:
            line += "not responding";
            break;
    }
    if (folderAccess_.isNeeded()) line += ", folders: " + std::to_string(folderAccess_.folders().size());
    std::vector<std::string> options;
    if (assist_.directRename()) options.emplace_back("type name");
    if (assist_.pasteViaFinder()) options.emplace_back("paste via Finder");
    if (const_cast<NewFileTool*>(this)->frontWindow().isEnabled()) options.emplace_back("front window");
    if (!options.empty()) {
        line += ", options: ";
        for (std::size_t i = 0; i < options.size(); ++i) line += (i ? ", " : "") + options[i];
    }
    return line;
}

void NewFileTool::start() {
    // 1. Requests ring while the tool runs; the handler only hands over to the main loop.
    listener_.reset();
    if (newFile_.notifier) {
        std::weak_ptr<bool> alive = alive_;
        listener_ = std::make_unique<DarwinListener>(*newFile_.notifier, RequestChannel::finderRequest, [this, alive] {
            services_.scheduler.post([this, alive] {
                if (auto a = alive.lock(); a && *a) processPending();
            });
        });
    }
    // 2. A request that made the extension start the program is handled now.
    processPending();
    // 3. The front-window shortcut.
    frontWindow().start();
    // 4. Whether the extension answers.
    extensionCheck_->run();
    // 5. The store edition's one question for a folder, after the first run only.
    if (services_.sharedDefaults.boolean("onboarding.done").value_or(false)) {
        std::weak_ptr<bool> alive = alive_;
        services_.scheduler.post([this, alive] {
            if (auto a = alive.lock(); a && *a) folderAccess_.askOnceIfNeeded();
        });
    }
    // 6. The check runs again whenever the program becomes active.
    QObject::disconnect(activation_);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        std::weak_ptr<bool> alive = alive_;
        activation_ =
            QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [this, alive](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive) return;
                if (auto a = alive.lock(); a && *a) extensionCheck_->run();
            });
    }
}

void NewFileTool::stop() {
    frontWindow().stop();
    if (listener_) {
        listener_->stop();
        listener_.reset();
    }
    QObject::disconnect(activation_);
    activation_ = {};
}

void NewFileTool::processPending() {
    // One drain at a time: a ring during a drain asks for one more drain after it.
    if (draining_) {
        drainAgain_ = true;
        return;
    }
    const auto queue = RequestChannel::queue();
    if (!queue) {
        log_.error("App Group container unavailable");
        return;
    }
    draining_ = true;
    std::weak_ptr<bool> alive = alive_;
    queue->drainInBatches(services_.scheduler, services_.clock, [this, alive](std::vector<FinderRequest> requests) {
        if (auto a = alive.lock(); !a || !*a) return;
        draining_ = false;
        carryOut(requests);
        if (std::exchange(drainAgain_, false)) processPending();
    });
}

void NewFileTool::carryOut(const std::vector<FinderRequest>& requests) {
    for (const auto& request : requests) {
        std::visit(
            [&](const auto& action) {
                using A = std::decay_t<decltype(action)>;
                if constexpr (std::is_same_v<A, FinderRequest::NewFile>) {
                    createFile(request);
                } else if constexpr (std::is_same_v<A, FinderRequest::Cut>) {
                    CutList{services_.sharedDefaults}.set(action.paths);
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
}

void NewFileTool::createFile(const FinderRequest& request) {
    auto failed = [this](NewFileError error, const char* description) {
        log_.error("New file failed: %{public}s", description);
        showError(error);
    };
    const auto folder = NewFileService::folder(request.folderPath);
    if (!folder) return failed(folder.error(), "notAFolder");
    if (folderAccess_.isNeeded() && !folderAccess_.covers(*folder)) return failed(NewFileError::noAccess, "noAccess");
    const auto file = NewFileService::handle(request, newFile_.imageEncoder);
    if (!file) {
        return failed(file.error(), file.error() == NewFileError::unknownKind  ? "unknownKind"
                                    : file.error() == NewFileError::notAFolder ? "notAFolder"
                                                                               : "couldNotWrite");
    }
    reveal(*file);
}

void NewFileTool::create(const FileKind& kind, const fs::path& folder) {
    auto failed = [this](NewFileError error, const char* description) {
        log_.error("New file in front window failed: %{public}s", description);
        showError(error);
    };
    if (folderAccess_.isNeeded() && !folderAccess_.covers(folder)) return failed(NewFileError::noAccess, "noAccess");
    const auto file = FileCreator::create(kind, folder, newFile_.imageEncoder);
    if (!file) return failed(file.error(), "couldNotWrite");
    reveal(*file);
}

void NewFileTool::reveal(const fs::path& file) {
    setLastCreated(file.filename().string());
    log_.info("Created a %{public}s file", file.extension().string().substr(file.extension().empty() ? 0 : 1));
    if (fileManager_) fileManager_->showItems({file});
    assist_.startRenameIfWanted();
}

void NewFileTool::setLastCreated(std::string name) {
    if (lastCreated_ == name) return;
    lastCreated_ = std::move(name);
    stateChanged.emit();
}

void NewFileTool::paste(const FinderRequest& request, bool intoOpenWindow, bool merging) {
    const CutList cutList{services_.sharedDefaults};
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
    if (folderAccess_.isNeeded()) {
        bool covered = folderAccess_.covers(*destination);
        for (std::size_t i = 0; covered && i < sources.size(); ++i) covered = folderAccess_.covers(sources[i].parent_path());
        if (!covered) return showError(NewFileError::noAccess);
    }
    // 5. The items that are still there.
    std::vector<fs::path> present;
    std::copy_if(sources.begin(), sources.end(), std::back_inserter(present), exists);
    // 6. The file manager pastes when asked in its window and the option is on.
    // The cut list is only given up once the key was really pressed; a skipped
    // press falls back to our own move, so no item is left behind silently.
    if (!merging && !present.empty()) {
        std::weak_ptr<bool> alive = alive_;
        const bool handedOver = assist_.pasteViaFinderIfWanted(
            present, intoOpenWindow, [this, alive, sources, present, destination = *destination](bool posted) {
                if (auto a = alive.lock(); !a || !*a) return;
                pasteViaFinderPending_ = false;
                CutList{services_.sharedDefaults}.clear();
                if (!posted) return moveAndReport(sources, destination, false);
                log_.info("Pasting %{public}ld items via Finder", static_cast<long>(present.size()));
                if (present.size() < sources.size()) {
                    MoveReport report;
                    for (const auto& source : sources) {
                        if (std::find(present.begin(), present.end(), source) == present.end()) report.missing.push_back(source);
                    }
                    showPasteProblems(report);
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

void NewFileTool::moveAndReport(std::vector<fs::path> sources, fs::path destination, bool merging) {
    std::weak_ptr<bool> alive = alive_;
    Scheduler& scheduler = services_.scheduler;
    runInBackground([this, alive, &scheduler, sources = std::move(sources), destination = std::move(destination), merging] {
        auto report = merging ? FileMover::merge(sources, destination) : FileMover::move(sources, destination);
        scheduler.post([this, alive, report = std::move(report)] {
            if (auto a = alive.lock(); !a || !*a) return;
            log_.info("Pasted %{public}ld, missing %{public}ld, failed %{public}ld", static_cast<long>(report.moved.size()),
                      static_cast<long>(report.missing.size()), static_cast<long>(report.failed.size()));
            // Items that could not be moved stay cut, unless the user cut something else meanwhile.
            const CutList cutList{services_.sharedDefaults};
            if (!report.failed.empty() && !cutList.hasItems()) {
                std::vector<std::string> left;
                for (const auto& item : report.failed) left.push_back(item.string());
                cutList.set(left);
            }
            if (!report.moved.empty() && fileManager_) fileManager_->showItems(report.moved);
            if (!report.missing.empty() || !report.failed.empty()) showPasteProblems(report);
        });
    });
}

void NewFileTool::openTerminal(const FinderRequest& request) {
    const auto folder = NewFileService::folder(request.folderPath);
    if (!folder) return showError(NewFileError::notAFolder);
    if (!newFile_.terminal || !newFile_.terminal->isAvailable()) {
        log_.error("No terminal program found");
        alerts_.run({NewFileAlerts::Alert::Style::warning,
                     localized("The terminal could not be opened"),
                     localized("No terminal program was found. Install one, such as GNOME Terminal or xterm, then try "
                               "again."),
                     {}});
        return;
    }
    if (folderAccess_.isNeeded() && !folderAccess_.covers(*folder)) return showError(NewFileError::noAccess);
    if (!newFile_.terminal->open(*folder)) {
        log_.error("The terminal could not be started");
        alerts_.run({NewFileAlerts::Alert::Style::warning,
                     localized("The terminal could not be opened"),
                     localized("The terminal program could not be started."),
                     {}});
    }
}

void NewFileTool::showError(NewFileError error) {
    NewFileAlerts::Alert alert{
        NewFileAlerts::Alert::Style::warning, NewFileErrorText::title(error), NewFileErrorText::sentence(error), {}};
    if (error == NewFileError::noAccess) alert.buttons = {localized("Add folder or disk…"), localized("Cancel")};
    const int choice = alerts_.run(alert);
    if (error == NewFileError::noAccess && choice == 0) folderAccess_.add();
}

void NewFileTool::showPasteProblems(const MoveReport& report) {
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
    alerts_.run({NewFileAlerts::Alert::Style::warning, localized("Not everything could be moved"), text, {}});
}

void NewFileTool::runInBackground(std::function<void()> work) {
    if (newFile_.runInBackground) return newFile_.runInBackground(std::move(work));
    std::thread(std::move(work)).detach();
}

ViewPtr NewFileTool::makeStatus() {
    return NewFileViews::makeNewFileStatus(*this);
}

ViewPtr NewFileTool::makeControl() {
    return NewFileViews::makeControl(*this);
}

ViewPtr NewFileTool::makeMain() {
    return NewFileViews::makeMain(*this);
}

ViewPtr NewFileTool::makeSettings() {
    return NewFileViews::makeNewFileSettings(*this);
}

ViewPtr NewFileTool::makeOnboardingStep() {
    return NewFileViews::makeOnboardingStep(*this);
}
