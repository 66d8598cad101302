#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// What the main menu needs of the window system beyond Qt: hiding and showing
// other programs' windows. Where the window system does not allow it, both do nothing.
class OtherApplications {
public:
    virtual ~OtherApplications() = default;
    virtual void hideOthers() = 0;
    virtual void showAll() = 0;
};

// The program's application, Edit, Window and Help menus. Linux desktops have
// no global menu bar, so the same menus go on each of the program's windows
// (menuBar()) and every key equivalent works application-wide while any of the
// program's windows is active (Command becomes Ctrl). The actions live as long
// as the process.
class MainMenu final {
public:
    struct Actions {
        std::function<void()> settings;
        std::function<void()> help;
        std::function<void()> reportProblem;
        std::function<void()> quit;  // the program's own quit path
    };

    // Builds the menus once; later calls are ignored.
    static void install(Actions actions, OtherApplications* others);
    // A menu bar over the installed menus, for a window to show; none before install().
    static std::unique_ptr<QMenuBar> menuBar();
    // The installed actions, for tests and for windows that list them.
    static const std::vector<QAction*>& actions();
    static QAction* action(const char* englishTitle);

private:
    MainMenu() = default;
};
