#pragma once
#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QTimer>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/TrayBackgroundReader.h"
#include "PellomarCore/Linux/XdndDropReader.h"
#include "PellomarCore/Ports/StatusItemHost.h"

class XEmbedTrayIcon;

// The program's own tray icon: a small window docked into the desktop's
// system tray through the freedesktop system-tray protocol (XEmbed). It draws
// the icon, takes clicks (a right click opens its menu) and accepts drops of
// file links, links and text, and docks again whenever a tray appears or
// restarts. Needs an X11 display.
class XEmbedStatusItemHost final : public StatusItemHost, private QAbstractNativeEventFilter {
public:
    // None without an X11 connection.
    static std::unique_ptr<XEmbedStatusItemHost> create();
    // Whether a system tray currently takes icons on this display.
    static bool trayPresent();
    // From now on, icons going away leave their window to the X server, which
    // removes it from the tray when the program's connection closes: for the
    // end of the program, where destroying it first costs a round trip to the
    // server (and the tray's own work) for nothing.
    static void leaveWindowsToTheEnd();
    ~XEmbedStatusItemHost() override;

    void setDelegate(StatusItemHostDelegate* delegate) override;
    void setImage(const QImage& image) override;
    void setAccessibilityLabel(const QString& label) override;
    void setHighlighted(bool highlighted) override;
    const StatusItemButton* button() const override;
    std::optional<QColor> glyphColour() const override;
    void setMenu(QMenu* menu) override;
    bool isTrayPresent() const override { return manager_ != XCB_WINDOW_NONE; }

    bool isDocked() const { return docked_; }
    // Docked, mapped and drawn: ready for clicks.
    bool isOnScreen() const;
    xcb_window_t windowId() const;
    bool isHighlighted() const;
    // Whether the icon's window has a visual with alpha (the tray offered one).
    bool hasAlphaVisual() const;

private:
    class Button;
    explicit XEmbedStatusItemHost(xcb_connection_t* connection);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void watchRoot();
    void makeIcon(bool alpha);
    void requestDock();
    void readTrayColours();
    void backgroundMayHaveChanged();
    void takeBackground();
    void setTrayBackground(const std::optional<QColor>& background);
    void watchSettings();
    void undocked();
    std::optional<QRect> rootGeometry() const;
    bool isOwnWindow(xcb_window_t window) const;
    void takeDrop(xcb_client_message_event_t& drop);

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    TrayBackgroundReader backgroundReader_;
    xcb_atom_t traySelection_ = XCB_ATOM_NONE;
    xcb_atom_t managerAtom_ = XCB_ATOM_NONE;
    xcb_atom_t opcodeAtom_ = XCB_ATOM_NONE;
    xcb_atom_t xembedInfoAtom_ = XCB_ATOM_NONE;
    xcb_atom_t xdndDropAtom_ = XCB_ATOM_NONE;
    xcb_atom_t xdndLeaveAtom_ = XCB_ATOM_NONE;
    xcb_atom_t xdndFinishedAtom_ = XCB_ATOM_NONE;
    xcb_atom_t xdndActionCopyAtom_ = XCB_ATOM_NONE;
    xcb_atom_t trayVisualAtom_ = XCB_ATOM_NONE;
    xcb_atom_t trayColorsAtom_ = XCB_ATOM_NONE;
    xcb_atom_t settingsSelection_ = XCB_ATOM_NONE;
    xcb_atom_t settingsAtom_ = XCB_ATOM_NONE;
    xcb_window_t manager_ = XCB_WINDOW_NONE;
    xcb_window_t askedManager_ = XCB_WINDOW_NONE;   // the tray the icon's window was offered to, until it lets it go
    xcb_window_t settingsOwner_ = XCB_WINDOW_NONE;  // the XSETTINGS manager's window, when there is one
    std::optional<QColor> trayForeground_;          // the colour the tray asks icons to draw in
    std::optional<QColor> trayBackground_;          // the tray's average colour behind the icon
    std::unique_ptr<XdndDropReader> dropReader_;
    bool docked_ = false;
    QTimer backgroundTimer_;       // reads the screen behind an icon with alpha a moment after it was drawn
    bool backgroundOwed_ = false;  // a read was left for when the symbol is there and no highlight covers it
    std::unique_ptr<XEmbedTrayIcon> icon_;
    std::unique_ptr<Button> button_;
    Log log_{LogCategory::panel};
};
