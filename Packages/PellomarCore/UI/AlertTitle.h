#pragma once
#include <QFont>
#include <QString>

class QMessageBox;

// Room for an alert's title in its title bar. The window manager draws the
// title, in its own font, beside the frame's buttons; a message box sizes
// itself to its texts alone, and the window manager then cuts a title that is
// wider than the texts ("The handb…e opened"). The title bar is modelled here
// on the window managers of Linux desktops: a bold title font, no smaller
// than theirs, and buttons on both sides or a title centred between them.
namespace AlertTitle {
// The title bar's font: the desktop's title font, bold, at least 11 points.
QFont titleBarFont();
// The room the frame's buttons and the title's margins take from the title bar.
inline constexpr int frameRoom = 160;
// The title the window manager shows for `box`: its window title, or the
// program's name where it has none.
QString shownTitle(const QMessageBox& box);
// The width a window needs for `title` to show whole in its title bar.
int neededWidth(const QString& title);
// Keeps `box` at least as wide as its title needs (and no wider than its
// screen), whenever it is laid out. Call once its window title is set.
void fit(QMessageBox& box);
}  // namespace AlertTitle
