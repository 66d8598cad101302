#include "App/AppDelegate.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "App/Updates.h"
#include "AppearanceScheduleTool/UI/AppearanceScheduleTool.h"
#include "FinderKeysTool/UI/FinderKeysTool.h"
#include "HandySettingsTool/UI/HandySettingsTool.h"
#include "KeepAwakeTool/UI/KeepAwakeTool.h"
#include "LockWhenAwayTool/UI/LockWhenAwayTool.h"
#include "NewFileTool/UI/NewFileTool.h"
#include "PellomarCore/Core/AppInfo.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/Handbook.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/Onboarding.h"
#include "PellomarCore/Core/Workspace.h"
#include "PellomarCore/Ports/StatusItemHost.h"
#include "PellomarCore/UI/AlertTitle.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/MainMenu.h"
#include "PellomarCore/UI/MainWindowController.h"
#include "PellomarCore/UI/MenuBarPanelController.h"
#include "PellomarCore/UI/OnboardingWindowController.h"
#include "PellomarCore/UI/ReportProblemWindowController.h"
#include "PellomarCore/UI/SettingsWindowController.h"
#include "PellomarCore/UI/StatusItemController.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"
#include "PellomarUpdater/Core/UpdateController.h"
#include "PellomarUpdater/UI/UpdateSettingsView.h"
#include "ShelfTool/UI/ShelfTool.h"
#include "WindowSnapTool/UI/WindowSnapTool.h"
#include "WindowsExtrasTool/Linux/EwmhDockMessenger.h"
#include "WindowsExtrasTool/UI/ShortcutGuideTool.h"
#include "WindowsExtrasTool/UI/ShowDesktopTool.h"

// Construction order: the tool list (made by the caller), the registry, the
// panel controller, the update controller.
AppDelegate::AppDelegate(Services services)
    : hotKeys_(services.app.hotKeys),
      notifications_(services.app.notifications),
      registry_(std::make_unique<ToolRegistry>(std::move(services.tools), services.app.sharedDefaults)),
      services_(services.app),
      panel_(std::make_unique<MenuBarPanelController>(services.app.notifications, std::move(services.panelDesktop),
                                                      services.app.programWindows)),
      updateTransport_(Updates::transport()),
      updateInstallation_(
          std::make_unique<Updates::Installation>(*updateTransport_, Updates::checking(*updateTransport_, services.app.clock))),
      updates_(std::make_unique<UpdateController>(Updates::config(), services.app.standardDefaults, services.app.scheduler,
                                                  &AppDelegate::alert, Updates::checking(*updateTransport_, services.app.clock),
                                                  updateInstallation_->installing([this] { terminate(); }))),
      makeStatusItemHost_(std::move(services.makeStatusItemHost)),
      otherApplications_(services.otherApplications),
      loginItem_(services.loginItem),
      workspace_(services.workspace),
      motion_(services.motion),
      arguments_(std::move(services.arguments)) {}

AppDelegate::~AppDelegate() = default;

std::vector<std::unique_ptr<PellomarTool>> AppDelegate::tools(AppServices& services, const ToolServices& own) {
    // The fixed order: New file, Handy settings, Shelf, Keep awake, Shortcut
    // guide, Show desktop, Lock when away, Window snap, Finder keys, Appearance
    // schedule. Each joins here, in its place, once it exists.
    std::vector<std::unique_ptr<PellomarTool>> list;
    list.push_back(std::make_unique<NewFileTool>(services, own.newFile));
    list.push_back(std::make_unique<HandySettingsTool>(services, own.handySettings));
    list.push_back(std::make_unique<ShelfTool>(services, own.shelf));
    list.push_back(std::make_unique<KeepAwakeTool>(services, own.keepAwake));
    list.push_back(std::make_unique<ShortcutGuideTool>(services));
    list.push_back(std::make_unique<ShowDesktopTool>(
        std::make_unique<ShowDesktopController>(std::make_unique<EwmhDockMessenger>(services.x11)), services));
    list.push_back(std::make_unique<LockWhenAwayTool>(services, own.lockWhenAway));
    list.push_back(std::make_unique<WindowSnapTool>(services));
    list.push_back(std::make_unique<FinderKeysTool>(services, own.finderKeys));
    list.push_back(std::make_unique<AppearanceScheduleTool>(services, own.appearanceSchedule));
    return list;
}

std::string AppDelegate::version() {
    return AppInfo::version();
}

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_) return;
    launched_ = true;
    // 1. The main menu. The delegate owns it, so its actions never outlive the delegate.
    mainMenu_ = std::make_unique<MainMenu>(MainMenu::Actions{.settings = [this] { settings().show(); },
                                                             .help = [this] { main().show("help"); },
                                                             .reportProblem = [this] { report().show(); },
                                                             .quit = [this] { terminate(); },
                                                             .openMain = [this] { main().show(""); }},
                                           otherApplications_);
    // 2. The tray icon, whose click toggles the panel and whose menu is the program's.
    bool trayPresent = true;
    if (makeStatusItemHost_) {
        if (auto host = makeStatusItemHost_()) {
            host->setMenu(mainMenu_->trayMenu());
            trayPresent = host->isTrayPresent();
            statusItem_ = std::make_unique<StatusItemController>(
                *registry_, [this] { togglePanel(); }, std::move(host));
        }
    }
    // 3. Every enabled tool starts.
    registry_->startEnabled();
    // 4 and 5. The main and settings windows' controllers, so that their requests are heard from now on.
    main();
    settings();
    // 4. The first-run window, when the first run is not done.
    onboardingModel_ = std::make_unique<Onboarding>(*registry_, services_.sharedDefaults, loginItem_);
    onboarding_ = std::make_unique<OnboardingWindowController>(*onboardingModel_, services_.scheduler, motion_);
    onboarding_->showIfNeeded(arguments_);
    // 5. On a desktop without a tray the icon cannot be seen: the main window
    // shows instead, at every launch, and says why (unless the first run's
    // window is there, which says how to go on). A tray that starts later
    // still gets the icon.
    if (!trayPresent && !onboarding_->window()) {
        main().setTrayNote(true);
        main().show();
    }
    // 6. Background update checks.
    updates_->startBackgroundChecks();
}

SettingsWindowController& AppDelegate::settings() {
    if (!settings_) {
        UpdateController* updates = updates_.get();
        settings_ = std::make_unique<SettingsWindowController>(
            *registry_,
            SettingsServices{loginItem_, workspace_,
                             [updates] { return makeView(std::make_unique<UpdateSettingsView>(*updates)); },
                             services_.permissions},
            notifications_);
    }
    return *settings_;
}

ReportProblemWindowController& AppDelegate::report() {
    if (!report_)
        report_ = std::make_unique<ReportProblemWindowController>(*registry_, workspace_, services_.scheduler, nullptr,
                                                                  services_.confined);
    return *report_;
}

MainWindowController& AppDelegate::main() {
    if (!main_) {
        // The delegate owns the window, so its actions never outlive the delegate.
        main_ = std::make_unique<MainWindowController>(*registry_,
                                                       MainActions{.gettingStarted = [this] { openHandbook(); },
                                                                   .settings = [this] { settings().show(); },
                                                                   .updates = [this] { updates_->checkNow(); },
                                                                   .reportProblem = [this] { report().show(); }},
                                                       notifications_);
    }
    return *main_;
}

void AppDelegate::togglePanel() {
    if (!statusItem_ || !statusItem_->button()) return;
    auto home = std::make_unique<HomePanelView>(
        *registry_, QString::fromStdString(version()), afterHidingPanel([this] { main().show(""); }),
        afterHidingPanel([this] { main().show("help"); }), afterHidingPanel([this] { settings().show(); }),
        afterHidingPanel([this] { report().show(); }), [this] { terminate(); });
    panel_->toggle(statusItem_->button(), std::move(home));
}

std::function<void()> AppDelegate::afterHidingPanel(std::function<void()> action) {
    QPointer<AppDelegate> self(this);
    return [self, action = std::move(action)] {
        if (!self) return;
        self->panel_->hide();
        action();
    };
}

namespace {
// Gives the informative text of `box` room for `line` (a line of it, a path)
// on one line, where the screen has it. A message box wraps its text at about
// 500 pixels, and the line breaker breaks a path after any "/", so a longer
// path would be cut in two at a place a reader takes for part of it. A
// message box ignores a minimum width, so the room is a spacer under the
// text, in its column.
void keepLineWhole(QMessageBox& box, const QString& line) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!grid || !label) return;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int most = screen ? screen->availableGeometry().width() - 80 : 1000;
    const QFontMetrics metrics(label->font());
    const int width = std::min(metrics.horizontalAdvance(line) + metrics.averageCharWidth(), most);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), column, 1, columns);
}
}  // namespace

void AppDelegate::openHandbook() {
    const auto bundle = Bundle::find("App");
    const auto file = bundle ? Handbook::file(bundle->path(), Handbook::preferredLanguage()) : std::nullopt;
    if (!file) {
        QApplication::beep();
        return;
    }
    // Handing a PDF to the desktop succeeds even when no program opens PDF
    // files (the opener just logs a line), so the desktop is asked first,
    // off the main thread, and without such a program the user is told where
    // the handbook is.
    if (!services_.background && !handbookAsker_) handbookAsker_ = std::make_unique<WorkerThread>();
    BackgroundRunner& background = services_.background ? *services_.background : *handbookAsker_;
    QPointer<AppDelegate> self(this);
    background.run([&workspace = workspace_, &scheduler = services_.scheduler, self, path = *file] {
        const bool viewer = workspace.opensType("application/pdf");
        scheduler.post([self, viewer, path] {
            if (self) self->handbookViewerAnswered(viewer, path);
        });
    });
}

void AppDelegate::handbookViewerAnswered(bool viewer, const std::filesystem::path& file) {
    if (viewer && workspace_.open(QUrl::fromLocalFile(QString::fromStdString(file.string())).toString().toStdString())) return;
    const QString path = QString::fromStdString(file.string());
    alertKeepingWhole(
        CoreTexts::localized("The handbook cannot be opened"),
        ToolViews::filled(uiText(CoreTexts::localized("No program for PDF files is set up. The handbook is at:\n%@")), {path})
            .toStdString(),
        path);
}

void AppDelegate::alert(const std::string& title, const std::string& text) {
    alertKeepingWhole(title, text, {});
}

void AppDelegate::alertKeepingWhole(const std::string& title, const std::string& text, const QString& wholeLine) {
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
    box->setInformativeText(QString::fromStdString(text));
    box->setText(QString::fromStdString(title));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    AlertTitle::fit(*box);
    if (!wholeLine.isEmpty()) keepLineWhole(*box, wholeLine);
    box->open();
    box->raise();
    box->activateWindow();
}

void AppDelegate::applicationWillTerminate() {
    registry_->stopAll();
}

bool AppDelegate::applicationShouldHandleReopen() {
    // A program that is quitting (still saving its settings, say) opens no window.
    if (terminating_) {
        Log(LogCategory::tools).info("Started again while quitting; no window is opened");
        return false;
    }
    main().show(std::nullopt);
    return false;
}

void AppDelegate::terminate() {
    if (terminating_) return;
    terminating_ = true;
    applicationWillTerminate();
    // A quit asked for while launching, before the event loop runs, is queued
    // for the loop: asked now, it would end nothing.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
