#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "PellomarCore/Core/Scheduler.h"
#include "ShelfTool/Core/ShakeDetection.h"
#include "ShelfTool/Core/ShelfStore.h"

class FolderWatcher;
class ProgramWindows;
class QWindow;
class ShelfView;

// Owns the floating shelf panel: a small utility window above other
// windows, made on the first show and then only hidden and shown again,
// keeping the size the user gave it. It is placed at the top right of the
// screen under the pointer, or centred on a point (a shake), and kept 6 pixels
// inside the screen's free area. Through `windows` it is on every workspace
// and, like the panel at the tray icon, not a task of its own.
//
// The panel is kept above other programs' windows, but not above the
// program's own: while another window of the program is active (Settings
// opened with the shelf open, the main window) the panel is an ordinary window
// beneath it. It is kept above again when it shows, when it is activated, and
// when the program is no longer the active one.
class ShelfWindowController {
public:
    // `folders`, when given, follows the folders of the files the open shelf shows.
    ShelfWindowController(ShelfStore& store, Scheduler& scheduler, ProgramWindows* windows = nullptr,
                          FolderWatcher* folders = nullptr);
    ~ShelfWindowController();

    bool isShown() const;
    void toggle();
    // `activate`: take the keyboard (the shortcut, an Open button); without it
    // the panel appears without taking focus from the program in front, so a
    // drag under way goes on undisturbed.
    void show(std::optional<ScreenPoint> near = std::nullopt, bool activate = true);
    void close();
    // Offers the items that can still be found (copy to the clipboard) at the
    // pointer; gives how many were left out.
    int share(const std::vector<ShelfItem>& items);

    QWidget* panel() const { return panel_.get(); }
    bool isKeptAbove() const { return keptAbove_; }
    ShelfView* view() const { return view_; }

private:
    void makePanel();
    void place(std::optional<ScreenPoint> near);
    // The window that has the keyboard focus now: the panel steps down beneath another of the program's.
    void followFocus(QWindow* focus);
    void keepAbove(bool on);

    ShelfStore& store_;
    Scheduler& scheduler_;
    ProgramWindows* windows_;
    FolderWatcher* folders_;
    std::unique_ptr<QWidget> panel_;
    ShelfView* view_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QSize placedSize_;  // the frame size the last placement used
    Scheduler::Timer frameWatch_;
    int frameChecks_ = 0;
    bool keptAbove_ = true;
};
