#pragma once
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

#include "PellomarCore/Core/DropPayload.h"

class QMenu;

// The icon's button as the panel sees it: where it is on the screen now.
class StatusItemButton {
public:
    virtual ~StatusItemButton() = default;
    // The button's rectangle in root-window (screen) coordinates, asked fresh
    // on every call; none while the icon is not on screen.
    virtual std::optional<QRect> screenRect() const = 0;
};

// What a status item host reports to its owner. All calls on the main thread.
class StatusItemHostDelegate {
public:
    virtual ~StatusItemHostDelegate() = default;
    virtual void statusItemClicked() = 0;
    // A drag entered or left the icon (hosts without drops never call these).
    virtual void statusItemDragEntered() = 0;
    virtual void statusItemDragExited() = 0;
    // A drop on the icon, already read into checked values; true when taken.
    virtual bool statusItemDropped(const DropPayload& payload) = 0;
    // The tray's look changed (its background or its text colour): plain
    // glyphs are to be drawn again in the host's new glyph colour.
    virtual void statusItemAppearanceChanged() = 0;
};

// The program's icon in the desktop's tray: it shows an image, reports clicks
// and, where the tray allows it, drags and drops. Implemented on Linux by our
// own XEmbed tray icon and by Qt's StatusNotifier icon; tests use a fake.
class StatusItemHost {
public:
    virtual ~StatusItemHost() = default;
    virtual void setDelegate(StatusItemHostDelegate* delegate) = 0;
    virtual void setImage(const QImage& image) = 0;
    virtual void setAccessibilityLabel(const QString& label) = 0;
    virtual void setHighlighted(bool highlighted) = 0;
    // The button, or none while the host gives none.
    virtual const StatusItemButton* button() const = 0;
    // The menu shown when the user asks for the icon's menu: a right click,
    // or the tray's own request. The host does not own it.
    virtual void setMenu(QMenu* menu) = 0;
    // Whether the desktop has a tray for the icon now, as the host last learnt
    // it (asking the display nothing).
    virtual bool isTrayPresent() const = 0;
    // The colour plain glyphs should have on this tray: the colour the tray
    // asks for where it stands out on the tray's background, else one that
    // does; none when the host cannot tell (the program's own text colour is
    // used then).
    virtual std::optional<QColor> glyphColour() const { return std::nullopt; }
};
