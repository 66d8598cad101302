#include "App/AppDelegate.h"

#include <QApplication>

#include "PellomarCore/Core/AppInfo.h"
#include "PellomarCore/UI/MainMenu.h"

AppDelegate::AppDelegate(Services services)
    : notifications_(services.notifications),
      registry_(std::make_unique<ToolRegistry>(std::move(services.tools), std::move(services.sharedDefaults))) {}

AppDelegate::~AppDelegate() = default;

std::vector<std::unique_ptr<PellomarTool>> AppDelegate::tools(NotificationCenter&) {
    std::vector<std::unique_ptr<PellomarTool>> list;
    return list;
}

std::string AppDelegate::version() { return AppInfo::version(); }

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_) return;
    launched_ = true;
    MainMenu::install({.settings = [] {}, .help = [] {}, .reportProblem = [] {}, .quit = [this] { terminate(); }}, nullptr);
    registry_->startEnabled();
}

void AppDelegate::applicationWillTerminate() { registry_->stopAll(); }

bool AppDelegate::applicationShouldHandleReopen() { return false; }

void AppDelegate::terminate() {
    if (terminating_) return;
    terminating_ = true;
    applicationWillTerminate();
    QCoreApplication::quit();
}
