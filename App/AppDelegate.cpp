#include "App/AppDelegate.h"

#include <QApplication>
#include <QPointer>

#include "PellomarCore/Core/AppInfo.h"
#include "PellomarCore/Ports/StatusItemHost.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/MainMenu.h"
#include "PellomarCore/UI/MenuBarPanelController.h"
#include "PellomarCore/UI/StatusItemController.h"

// Construction order: the tool list (made by the caller), the registry, the panel controller.
AppDelegate::AppDelegate(Services services)
    : hotKeys_(services.app.hotKeys),
      notifications_(services.app.notifications),
      registry_(std::make_unique<ToolRegistry>(std::move(services.tools), services.app.sharedDefaults)),
      panel_(std::make_unique<MenuBarPanelController>(services.app.notifications, std::move(services.panelDesktop))),
      makeStatusItemHost_(std::move(services.makeStatusItemHost)),
      otherApplications_(services.otherApplications) {}

AppDelegate::~AppDelegate() = default;

std::vector<std::unique_ptr<PellomarTool>> AppDelegate::tools(AppServices&) {
    std::vector<std::unique_ptr<PellomarTool>> list;
    return list;
}

std::string AppDelegate::version() {
    return AppInfo::version();
}

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_) return;
    launched_ = true;
    // 1. The main menu.
    mainMenu_ = std::make_unique<MainMenu>(MainMenu::Actions{.settings = [this] { windowNotAvailable("Settings"); },
                                                             .help = [this] { windowNotAvailable("Help"); },
                                                             .reportProblem = [this] { windowNotAvailable("Report a problem"); },
                                                             .quit = [this] { terminate(); }},
                                           otherApplications_);
    // 2. The tray icon, whose click toggles the panel.
    if (makeStatusItemHost_) {
        if (auto host = makeStatusItemHost_()) {
            statusItem_ = std::make_unique<StatusItemController>(
                *registry_, [this] { togglePanel(); }, std::move(host));
        }
    }
    // 3. Every enabled tool starts.
    registry_->startEnabled();
}

void AppDelegate::togglePanel() {
    if (!statusItem_ || !statusItem_->button()) return;
    auto home = std::make_unique<HomePanelView>(
        *registry_, QString::fromStdString(version()), afterHidingPanel([this] { windowNotAvailable("Main window"); }),
        afterHidingPanel([this] { windowNotAvailable("Help"); }), afterHidingPanel([this] { windowNotAvailable("Settings"); }),
        afterHidingPanel([this] { windowNotAvailable("Report a problem"); }), [this] { terminate(); });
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

void AppDelegate::windowNotAvailable(const char* window) {
    Log(LogCategory::tools).notice("%{public}s is not available in this build", window);
}

void AppDelegate::applicationWillTerminate() {
    registry_->stopAll();
}

bool AppDelegate::applicationShouldHandleReopen() {
    return false;
}

void AppDelegate::terminate() {
    if (terminating_) return;
    terminating_ = true;
    applicationWillTerminate();
    QCoreApplication::quit();
}
