#pragma once
class QWidget;
class ProgramWindows;

// The desktop's treatment of the program's secondary windows (the panel at the
// tray icon, the shelf, a confirmation), asked of `windows` just before every
// time `window` maps, for as long as the window lives. With no `windows`
// (tests, a desktop without X11) the desktop decides.
namespace SecondaryWindows {
// Not a task of its own in taskbars and pagers.
void keepOutOfTaskbars(QWidget& window, ProgramWindows* windows);
// On every workspace.
void showOnEveryWorkspace(QWidget& window, ProgramWindows* windows);
}  // namespace SecondaryWindows
