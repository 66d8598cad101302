#pragma once
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "App/ToolServices.h"
#include "PellomarCore/Core/AppServices.h"
#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/GlobalHotKey.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Core/PanelDesktop.h"
#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/Core/ToolRegistry.h"

class LoginItem;
class MainMenu;
class MainWindowController;
class MenuBarPanelController;
class MotionPreference;
class Onboarding;
class OnboardingWindowController;
class OtherApplications;
class ReportProblemWindowController;
class SettingsWindowController;
class StatusItemController;
class StatusItemHost;
class UpdateController;
namespace Updates {
class Installation;
}
class HttpTransport;
class Workspace;

// The composition root of the running program: it owns the registry over the
// fixed tool list and the shell's pieces, starts the enabled tools when
// launching has finished and stops them when the program ends. All of it runs
// on the main thread.
class AppDelegate final : public QObject {
public:
    // What the delegate is built over; the program passes the real services,
    // tests pass fakes and their own tool list.
    struct Services {
        AppServices& app;                                  // what the tools were built over
        std::vector<std::unique_ptr<PellomarTool>> tools;  // in list order
        // Makes the tray icon's host once launching has finished.
        std::function<std::unique_ptr<StatusItemHost>()> makeStatusItemHost;
        // Fading and the outside-click watch for the panel; none: focus loss only.
        std::unique_ptr<PanelDesktop> panelDesktop;
        // Other programs' windows, for Hide Others and Show All; may be none.
        OtherApplications* otherApplications;
        // Start at login, the desktop's handlers, and its reduce-motion setting.
        LoginItem& loginItem;
        Workspace& workspace;
        MotionPreference& motion;
        // The program's command line ("--show-onboarding").
        std::vector<std::string> arguments;
    };

    explicit AppDelegate(Services services);
    ~AppDelegate() override;

    // The program's tools, in list order: every tool that exists in this build,
    // each built over the shared services and its own record.
    static std::vector<std::unique_ptr<PellomarTool>> tools(AppServices& services, const ToolServices& own);
    // The short version text, "?" when the program's metadata has none.
    static std::string version();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // A later start of the program asked this one to come forward: the main
    // window shows, on the page it showed last, unless the program is quitting.
    bool applicationShouldHandleReopen();
    // For tests: the window controllers once made, else null.
    MainWindowController* mainWindow() const { return main_.get(); }
    SettingsWindowController* settingsWindow() const { return settings_.get(); }
    OnboardingWindowController* onboardingWindow() const { return onboarding_.get(); }
    // The one way out: every running tool is stopped once, then the event loop ends.
    void terminate();

private:
    // The tray icon's click: the panel opens or closes under the icon, over a new home view.
    void togglePanel();
    // A home-panel button: the panel closes first, then the action runs.
    std::function<void()> afterHidingPanel(std::function<void()> action);
    // Opens the handbook in the user's language, else in English; beeps when
    // there is none, and says where it is when no program opens PDF files.
    void openHandbook();
    void handbookViewerAnswered(bool viewer, const std::filesystem::path& file);
    // The window controllers made on first use.
    SettingsWindowController& settings();
    ReportProblemWindowController& report();
    MainWindowController& main();
    // Shows a simple alert of the updater without stopping the event loop.
    static void alert(const std::string& title, const std::string& text);
    // The same, with room for `wholeLine`, a line of `text`, on one line.
    static void alertKeepingWhole(const std::string& title, const std::string& text, const QString& wholeLine);

    // Declared first so that it ends last: the tools' hot keys go back to the backend before it.
    GlobalHotKey::BackendScope hotKeys_;
    NotificationCenter& notifications_;
    std::unique_ptr<ToolRegistry> registry_;
    std::unique_ptr<MainMenu> mainMenu_;
    AppServices& services_;
    std::unique_ptr<MenuBarPanelController> panel_;
    std::unique_ptr<HttpTransport> updateTransport_;             // before the controller, whose checks use it
    std::unique_ptr<Updates::Installation> updateInstallation_;  // and its installs
    std::unique_ptr<UpdateController> updates_;
    std::function<std::unique_ptr<StatusItemHost>()> makeStatusItemHost_;
    OtherApplications* otherApplications_;
    LoginItem& loginItem_;
    Workspace& workspace_;
    MotionPreference& motion_;
    std::vector<std::string> arguments_;
    std::unique_ptr<SettingsWindowController> settings_;
    std::unique_ptr<StatusItemController> statusItem_;
    std::unique_ptr<ReportProblemWindowController> report_;
    std::unique_ptr<MainWindowController> main_;
    std::unique_ptr<Onboarding> onboardingModel_;
    std::unique_ptr<OnboardingWindowController> onboarding_;
    std::unique_ptr<WorkerThread> handbookAsker_;  // where the services offer no worker
    bool launched_ = false;
    bool terminating_ = false;
};
