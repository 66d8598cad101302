#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "PellomarCore/Core/OtherApplications.h"

class QAction;
class QMenu;
class QMenuBar;
class QKeySequence;
class QString;
class QWidget;
class KeyEquivalents;

// The program's application, Edit, Window and Help menus. Linux desktops have
// no global menu bar, so the same menus go on each of the program's windows
// (menuBar()), the program's entries among them make the tray icon's menu
// (trayMenu()), and every key equivalent works application-wide while any of
// the program's windows is active (Command becomes Ctrl) and its focused
// widget does not use the key itself. The composition root owns the one menu
// of the program; its actions and key equivalents end with it.
class MainMenu final {
public:
    struct Actions {
        std::function<void()> settings;
        std::function<void()> help;
        std::function<void()> reportProblem;
        std::function<void()> quit;  // the program's own quit path
        std::function<void()> openMain;
    };

    // Builds the menus and starts answering their key equivalents.
    MainMenu(Actions actions, OtherApplications* others);
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    // A menu bar over these menus, for a window to show.
    std::unique_ptr<QMenuBar> menuBar() const;
    // The tray icon's menu: About, Open Pellomar Kit, Settings…, Help,
    // Report a problem… and Quit.
    QMenu* trayMenu() const { return trayMenu_.get(); }
    // The About window while it is open.
    QWidget* aboutWindow() const { return about_; }
    // Every action, for tests and for windows that list them.
    const std::vector<QAction*>& actions() const { return all_; }
    QAction* action(const char* englishTitle) const;

private:
    QAction* makeAction(const QString& title, const QKeySequence& key, std::function<void()> run);
    QAction* separator();
    void showAbout();

    Actions actions_;
    OtherApplications* others_;
    // Owns every action: Qt matches a shortcut only for actions added to some widget.
    std::unique_ptr<QWidget> holder_;
    std::vector<QAction*> all_;
    std::vector<std::pair<QString, std::vector<QAction*>>> menus_;
    std::unique_ptr<QMenu> trayMenu_;
    QPointer<QWidget> about_;
    std::unique_ptr<KeyEquivalents> keys_;
};
