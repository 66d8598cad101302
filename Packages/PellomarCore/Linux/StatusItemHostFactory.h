#pragma once
#include <memory>

#include "PellomarCore/Ports/StatusItemHost.h"

// The program's tray icon for this desktop: our own XEmbed icon on X11 (it
// takes drops), unless no XEmbed tray runs while a StatusNotifier host does;
// then, and without X11, Qt's tray icon (clicks only). Only one icon is shown.
std::unique_ptr<StatusItemHost> makeStatusItemHost();
// For the end of the program: the icon's window is then left to the display
// server, which removes it as the program's connection closes.
void leaveStatusItemWindowsToTheEnd();
