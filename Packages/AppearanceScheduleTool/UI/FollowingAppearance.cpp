/*
 * Wraps the desktop's switcher so the program's own widgets take the matching light or dark
 * palette. Each call goes to the desktop first; a look that shows, or a setDark returning 0, then
 * calls follow. setDark queues follow on mainThread_, so the palette changes on the main thread
 * and is dropped if the switcher is gone first.
 */
#include "AppearanceScheduleTool/UI/FollowingAppearance.h"

#include <QApplication>
#include <QStyle>

AppearanceSwitching::Look FollowingAppearance::look(bool dark) const {
    const Look found = desktop_.look(dark);
    if (found.shows) follow(dark);
    return found;
}

std::int32_t FollowingAppearance::setDark(bool dark, std::string& lightTheme) {
    const std::int32_t code = desktop_.setDark(dark, lightTheme);
    // Only code 0 counts as success; any other code leaves the program's palette as it was.
    if (code == 0)
        QMetaObject::invokeMethod(
            &mainThread_, [dark] { follow(dark); }, Qt::QueuedConnection);
    return code;
}

QPalette FollowingAppearance::palette(bool dark) {
    if (!dark) return QApplication::style()->standardPalette();
    const QColor window(0x2f, 0x2f, 0x2f), base(0x24, 0x24, 0x24), text(0xee, 0xee, 0xee), dimmed(0x80, 0x80, 0x80);
    QPalette p(window.lighter(120), window);  // a button and a window colour, and the shades made from them
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window.lighter(110));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dimmed);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6c, 0xb6, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xff));
    // Disabled text in these three roles takes the dimmed grey, so it stands apart from enabled
    // text.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    return p;
}

void FollowingAppearance::follow(bool dark) {
    const QPalette wanted = palette(dark);
    // Only the window colour is compared, since the light and dark palettes differ there; an equal
    // colour means the wanted palette is already set, and setting it again is skipped.
    if (QApplication::palette().color(QPalette::Window) == wanted.color(QPalette::Window)) return;
    QApplication::setPalette(wanted);
}
