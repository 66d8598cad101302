/*
 * Assembles the New file tool from shared services and its own ones. Each service that was not
 * given is replaced by a local one (message-box alerts, worker threads, fallbacks), and the
 * alerts_, background_ and fileMaker_ references point at whichever is used. The changed signals
 * of the controller, assist, extension check, folder access and front-window option are forwarded
 * as stateChanged. start and stop drive these parts in a fixed order. Work posted back to the main
 * loop checks alive_, which the destructor clears.
 */
#include "NewFileTool/UI/NewFileTool.h"

#include <QGuiApplication>
#include <utility>

#include "NewFileTool/Core/NewFileTexts.h"
#include "NewFileTool/Core/Unavailable.h"
#include "NewFileTool/UI/FrontWindowOption.h"
#include "NewFileTool/UI/MessageBoxAlerts.h"
#include "NewFileTool/UI/NewFileViews.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/Unavailable.h"

using NewFileTexts::localized;

namespace fs = std::filesystem;

// Stand-ins for services the composition root did not give: nothing rings,
// the extension reads as off, the file manager cannot be restarted.
struct NewFileTool::Fallbacks {
    // Only used where the services lack their own. fallbacks_ is declared before extensionCheck_,
    // so these exist before the check is built from them.
    NoNotifier notifier;
    NoExtensionSettings settings;
    NoFinderRestarter restarter;
};

NewFileTool::NewFileTool(AppServices& services, NewFileServices own)
    : PellomarTool(services.permissions),
      services_(services),
      windowManager_(services.windowSystem),
      newFile_(std::move(own)),
      fallbacks_(std::make_unique<Fallbacks>()),
      ownAlerts_(newFile_.alerts ? nullptr : std::make_unique<MessageBoxAlerts>()),
      alerts_(newFile_.alerts ? *newFile_.alerts : *ownAlerts_),
      ownWorker_(services.background ? nullptr : std::make_unique<WorkerThread>()),
      background_(services.background ? *services.background : *ownWorker_),
      ownFileMaker_(newFile_.fileMaker ? nullptr : std::make_unique<WorkerThread>()),
      fileMaker_(newFile_.fileMaker ? *newFile_.fileMaker : *ownFileMaker_),
      assist_(services.standardDefaults, newFile_.keyPoster, newFile_.clipboard, services.scheduler),
      extensionCheck_(
          std::make_unique<ExtensionCheck>(newFile_.notifier ? *newFile_.notifier : fallbacks_->notifier,
                                           newFile_.extensionSettings ? *newFile_.extensionSettings : fallbacks_->settings,
                                           newFile_.restarter ? *newFile_.restarter : fallbacks_->restarter, services.scheduler)),
      folderAccess_(services.standardDefaults, newFile_.sandboxed.value_or(services.confined), newFile_.bookmarks,
                    newFile_.chooseFolder ? newFile_.chooseFolder : FolderAccess::Chooser(&NewFileViews::chooseFolder)),
      controller_(std::make_unique<NewFileController>(NewFileController::Ports{.scheduler = services.scheduler,
                                                                               .clock = services.clock,
                                                                               .sharedDefaults = services.sharedDefaults,
                                                                               .background = background_,
                                                                               .fileMaker = fileMaker_,
                                                                               .alerts = alerts_,
                                                                               .assist = assist_,
                                                                               .folderAccess = folderAccess_,
                                                                               .imageEncoder = newFile_.imageEncoder,
                                                                               .fileManager = newFile_.fileManager,
                                                                               .terminal = newFile_.terminal,
                                                                               .notifier = newFile_.notifier})) {
    // Whatever the pages show follows these models.
    auto notify = [this] { stateChanged.emit(); };
    // keep_ is the last member, so these subscriptions are destroyed first, before the models they
    // listen to.
    keep_.add(controller_->changed.connect(notify));
    keep_.add(assist_.changed.connect(notify));
    keep_.add(extensionCheck_->changed.connect(notify));
    keep_.add(folderAccess_.changed.connect(notify));
}

NewFileTool::~NewFileTool() {
    *alive_ = false;
    // Together with clearing alive_, this ensures no activation handler runs on a half-destroyed
    // tool.
    QObject::disconnect(activation_);
}

std::string NewFileTool::name() const {
    return localized("New file");
}

std::string NewFileTool::summary() const {
    return localized("Create new files with a right-click in Files, like on Windows.");
}

FrontWindowOption& NewFileTool::frontWindow() {
    // Made on first call, from const methods as well through const_cast. So permissionUses or
    // diagnosticDetail can also be the first to create it.
    if (!frontWindow_) {
        std::weak_ptr<bool> alive = alive_;
        frontWindow_ = std::make_unique<FrontWindowOption>(
            services_, newFile_.fileManager, alerts_, newFile_.appLookup,
            [this, alive](const FileKind& kind, const fs::path& folder) {
                // A kind chosen after the tool has gone is dropped.
                if (auto a = alive.lock(); a && *a) controller_->create(kind, folder);
            },
            newFile_.chooseKind, background_);
        keep_.add(frontWindow_->changed.connect([this] { stateChanged.emit(); }));
    }
    return *frontWindow_;
}

std::vector<PermissionUse> NewFileTool::permissionUses() const {
    // Needed because frontWindow() may create the option.
    auto* self = const_cast<NewFileTool*>(this);
    return {
        {ToolPermission::accessibility, localized("Type the name directly"), assist_.directRename()},
        {ToolPermission::accessibility, localized("Paste via Files (Ctrl+Z works)"), assist_.pasteViaFinder()},
        {ToolPermission::finderAutomation, localized("New file in the front Files window"), self->frontWindow().isEnabled()},
    };
}

std::vector<std::string> NewFileTool::helpSteps() const {
    return {
        // The entries are named as Files shows them, after the program.
        localized("Right-click on an empty spot in a Files window, or on a folder, and choose Pellomar Kit: New file. "
                  "Pick a type and type the name."),
        localized("Cut and paste like Windows: right-click files and choose Pellomar Kit: Cut, then right-click in "
                  "another folder and choose Pellomar Kit: Paste here. Pellomar Kit: Paste and merge joins folders with "
                  "the same name."),
        localized("Pellomar Kit: Copy path and Pellomar Kit: Open in Terminal are in the same right-click menu."),
        localized("No Pellomar Kit: New file in the menu? Its page in this window shows what is wrong and has a button "
                  "to fix it."),
    };
}

std::optional<std::string> NewFileTool::diagnosticDetail() const {
    // Builds a single line, for example "extension working, folders: 2, options: type name, front
    // window".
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
        case ExtensionCheck::Result::fileManagerNotRunning:
            line += "file manager not running";
            break;
        case ExtensionCheck::Result::disconnected:
            line += "no session bus";
            break;
    }
    // The folder count appears only when folder grants are needed.
    if (folderAccess_.isNeeded()) line += ", folders: " + std::to_string(folderAccess_.folders().size());
    std::vector<std::string> options;
    if (assist_.directRename()) options.emplace_back("type name");
    if (assist_.pasteViaFinder()) options.emplace_back("paste via Files");
    if (const_cast<NewFileTool*>(this)->frontWindow().isEnabled()) options.emplace_back("front window");
    if (!options.empty()) {
        line += ", options: ";
        // Adds the separator before every option except the first.
        for (std::size_t i = 0; i < options.size(); ++i) line += (i ? ", " : "") + options[i];
    }
    return line;
}

void NewFileTool::start() {
    // 1. Requests that ring from now on, and those queued already.
    controller_->start();
    // 2. The front-window shortcut.
    frontWindow().start();
    // 3. Whether the extension answers.
    extensionCheck_->run();
    // 4. The confined build's one question for a folder, after the first run only.
    if (services_.sharedDefaults.boolean("onboarding.done").value_or(false)) {
        std::weak_ptr<bool> alive = alive_;
        // Posted rather than called, so the question comes after start returns. It is skipped
        // until onboarding is done.
        services_.scheduler.post([this, alive] {
            if (auto a = alive.lock(); a && *a) folderAccess_.askOnceIfNeeded();
        });
    }
    // 5. The check runs again whenever the program becomes active.
    QObject::disconnect(activation_);
    // If the application is not a GUI application, the cast fails and no activation hook is set.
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
    controller_->stop();
    QObject::disconnect(activation_);
    // Reset so that the next start begins from an empty connection.
    activation_ = {};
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
