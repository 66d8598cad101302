#include "PellomarCore/Linux/StatusItemHostFactory.h"

#include <QSystemTrayIcon>

#include "PellomarCore/Linux/SystemTrayStatusItemHost.h"
#include "PellomarCore/Linux/XEmbedStatusItemHost.h"

std::unique_ptr<StatusItemHost> makeStatusItemHost() {
    // With X11 and no tray of either kind yet, our own icon waits for an XEmbed tray to appear.
    if (XEmbedStatusItemHost::trayPresent() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        if (auto host = XEmbedStatusItemHost::create()) return host;
    }
    return std::make_unique<SystemTrayStatusItemHost>();
}

void leaveStatusItemWindowsToTheEnd() {
    XEmbedStatusItemHost::leaveWindowsToTheEnd();
}
