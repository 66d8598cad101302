#pragma once
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "PellomarCore/Core/MainSelection.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/UI/MainView.h"

class ToolRegistry;

// Owns the main window: made when first shown, kept for the life of the
// process; closing it only hides it. Opens on a page when asked, directly or
// by the ".openMain" request, whose object names the page. Main thread only.
class MainWindowController {
public:
    MainWindowController(ToolRegistry& registry, MainActions actions, NotificationCenter& notifications);
    ~MainWindowController();
    MainWindowController(const MainWindowController&) = delete;
    MainWindowController& operator=(const MainWindowController&) = delete;

    // Shows the window, on `page` when one is given ("help", a tool identifier,
    // or the empty text for the welcome page); without one it shows what it showed last.
    void show(const std::optional<std::string>& page = std::nullopt);
    // Whether the window says, over its content, that the program's icon needs
    // a system tray (for a desktop that has none).
    void setTrayNote(bool shown);

    MainSelection& selection() { return selection_; }
    QWidget* window() const { return window_; }

private:
    ToolRegistry& registry_;
    MainActions actions_;
    MainSelection selection_;
    QPointer<QWidget> window_;
    QPointer<QLabel> note_;
    bool trayNote_ = false;
    Subscription openRequest_;
};
