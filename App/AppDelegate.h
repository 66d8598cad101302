#pragma once
#include <QObject>
#include <memory>
#include <vector>

#include "PellomarCore/Core/Defaults.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/Core/ToolRegistry.h"

// The composition root of the running program: it owns the registry over the
// fixed tool list and the shell's pieces, starts the enabled tools when
// launching has finished and stops them when the program ends. All of it runs
// on the main thread.
class AppDelegate final : public QObject {
public:
    // What the delegate is built over; the program passes the real services,
    // tests pass fakes and their own tool list.
    struct Services {
        NotificationCenter& notifications;
        std::unique_ptr<Defaults> sharedDefaults;            // the application group's suite
        std::vector<std::unique_ptr<PellomarTool>> tools;    // in list order
    };

    explicit AppDelegate(Services services);
    ~AppDelegate() override;

    // The program's tools, in list order: every tool that exists in this build.
    static std::vector<std::unique_ptr<PellomarTool>> tools(NotificationCenter& notifications);
    // The short version text, "?" when the program's metadata has none.
    static std::string version();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // A later start of the program asked this one to come forward.
    bool applicationShouldHandleReopen();
    // The one way out: every running tool is stopped once, then the event loop ends.
    void terminate();

    ToolRegistry& registry() { return *registry_; }
    bool hasLaunched() const { return launched_; }

private:
    NotificationCenter& notifications_;
    std::unique_ptr<ToolRegistry> registry_;
    bool launched_ = false;
    bool terminating_ = false;
};
