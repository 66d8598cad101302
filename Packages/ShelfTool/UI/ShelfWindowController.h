#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "PellomarCore/Core/Scheduler.h"
#include "ShelfTool/Core/ShakeDetection.h"
#include "ShelfTool/Core/ShelfStore.h"

class ProgramWindows;
class ShelfView;

// Owns the floating shelf panel: a small utility window above other
// windows, made on the first show and then only hidden and shown again,
// keeping the size the user gave it. It is placed at the top right of the
// screen under the pointer, or centred on a point (a shake), and kept 6 pixels
// inside the screen's free area. Through `windows` it is on every workspace
// and, like the panel at the tray icon, not a task of its own.
class ShelfWindowController {
public:
    ShelfWindowController(ShelfStore& store, Scheduler& scheduler, ProgramWindows* windows = nullptr);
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
    ShelfView* view() const { return view_; }

private:
    void makePanel();
    void place(std::optional<ScreenPoint> near);

    ShelfStore& store_;
    Scheduler& scheduler_;
    ProgramWindows* windows_;
    std::unique_ptr<QWidget> panel_;
    ShelfView* view_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QSize placedSize_;  // the frame size the last placement used
    Scheduler::Timer frameWatch_;
    int frameChecks_ = 0;
};
