#include "PellomarCore/Linux/XEmbedStatusItemHost.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>

#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Ports/DropPayloadReader.h"
#include "PellomarCore/Ports/TrayGlyphColour.h"

namespace {
constexpr uint32_t systemTrayRequestDock = 0;
constexpr int iconSize = 22;
// How long after the icon is drawn (or moved) the screen behind it is read: a
// tray with alpha draws the icon over its own background only once the icon
// has drawn itself.
constexpr int screenSettleMilliseconds = 250;
bool windowsLeftToTheEnd = false;
}  // namespace

// The icon's window: at least 22 pixels square (a tray otherwise sizes it one
// pixel wide), a drop target. It shows the tray's own background behind the
// symbol: on a tray that offers a visual with alpha the window has one and
// stays clear, elsewhere it paints the tray's background, which the host
// reads for it.
class XEmbedTrayIcon final : public QWidget {
public:
    explicit XEmbedTrayIcon(bool alpha)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint), alpha(alpha) {
        setObjectName(QStringLiteral("XEmbedTrayIcon"));
        setAcceptDrops(true);
        setMinimumSize(iconSize, iconSize);
        resize(iconSize, iconSize);
        // Set before the native window exists: it then gets a visual with alpha.
        if (alpha) setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_OpaquePaintEvent, !alpha);
    }

    const bool alpha;
    StatusItemHostDelegate* delegate = nullptr;
    QPointer<QMenu> menu;
    QImage image;
    QImage background;  // the tray's background under the window (without alpha only)
    bool highlighted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (alpha) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else if (!background.isNull()) {
            painter.drawImage(QPoint(0, 0), background);
        } else {
            painter.fillRect(rect(), palette().color(QPalette::Window));
        }
        if (highlighted) {
            QColor fill = palette().color(QPalette::Highlight);
            fill.setAlphaF(0.45f);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
        if (!image.isNull()) {
            const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
            const QPointF at((width() - size.width()) / 2, (height() - size.height()) / 2);
            painter.drawImage(QRectF(at, size), image);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && delegate) {
            delegate->statusItemClicked();
        }
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        if (menu) menu->popup(event->globalPos());
    }

    void dragEnterEvent(QDragEnterEvent* event) override {
        // Whatever the drag holds, the icon answers that it would copy it.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        if (delegate) delegate->statusItemDragEntered();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dragLeaveEvent(QDragLeaveEvent* event) override {
        event->accept();
        if (delegate) delegate->statusItemDragExited();
    }
    void dropEvent(QDropEvent* event) override {
        // The drop's position goes stale when the tray moves the icon, and is not needed.
        const DropPayload payload = event->mimeData() ? DropPayloadReader::read(*event->mimeData()) : DropPayload{};
        const bool taken = delegate ? delegate->statusItemDropped(payload) : false;
        if (taken) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
        }
    }
};

class XEmbedStatusItemHost::Button final : public StatusItemButton {
public:
    explicit Button(const XEmbedStatusItemHost& host) : host_(host) {}
    std::optional<QRect> screenRect() const override { return host_.rootGeometry(); }

private:
    const XEmbedStatusItemHost& host_;
};

std::unique_ptr<XEmbedStatusItemHost> XEmbedStatusItemHost::create() {
    xcb_connection_t* connection = X11Support::connection();
    if (!connection) return nullptr;
    return std::unique_ptr<XEmbedStatusItemHost>(new XEmbedStatusItemHost(connection));
}

bool XEmbedStatusItemHost::trayPresent() {
    xcb_connection_t* connection = X11Support::connection();
    if (!connection) return false;
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(X11Support::defaultScreenNumber());
    return X11Support::selectionOwner(connection, selection).has_value();
}

XEmbedStatusItemHost::XEmbedStatusItemHost(xcb_connection_t* connection)
    : connection_(connection),
      root_(X11Support::rootWindow(connection, X11Support::defaultScreenNumber())),
      backgroundReader_(connection, root_),
      button_(std::make_unique<Button>(*this)) {
    backgroundTimer_.setSingleShot(true);
    backgroundTimer_.setInterval(screenSettleMilliseconds);
    backgroundTimer_.callOnTimeout([this] { takeBackground(); });
    const int screen = X11Support::defaultScreenNumber();
    const auto atoms = X11Support::atoms(
        connection_, {"_NET_SYSTEM_TRAY_S" + std::to_string(screen), "MANAGER", "_NET_SYSTEM_TRAY_OPCODE", "_XEMBED_INFO",
                      "XdndDrop", "XdndLeave", "XdndFinished", "XdndActionCopy", "_NET_SYSTEM_TRAY_VISUAL",
                      "_NET_SYSTEM_TRAY_COLORS", "_XSETTINGS_S" + std::to_string(screen), "_XSETTINGS_SETTINGS"});
    traySelection_ = atoms[0];
    managerAtom_ = atoms[1];
    opcodeAtom_ = atoms[2];
    xembedInfoAtom_ = atoms[3];
    xdndDropAtom_ = atoms[4];
    xdndLeaveAtom_ = atoms[5];
    xdndFinishedAtom_ = atoms[6];
    xdndActionCopyAtom_ = atoms[7];
    trayVisualAtom_ = atoms[8];
    trayColorsAtom_ = atoms[9];
    settingsSelection_ = atoms[10];
    settingsAtom_ = atoms[11];
    QCoreApplication::instance()->installNativeEventFilter(this);
    watchRoot();
    watchSettings();
    // The icon's window is made for the tray's visual when there is a tray,
    // and plain until one appears.
    requestDock();
    if (!icon_) makeIcon(false);
    if (manager_ == XCB_WINDOW_NONE) {
        log_.notice("No system tray on this display yet; the icon appears when one starts");
    }
}

XEmbedStatusItemHost::~XEmbedStatusItemHost() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    icon_->delegate = nullptr;
    if (windowsLeftToTheEnd) (void)icon_.release();  // still on screen until the process ends
}

void XEmbedStatusItemHost::leaveWindowsToTheEnd() {
    windowsLeftToTheEnd = true;
}

void XEmbedStatusItemHost::setDelegate(StatusItemHostDelegate* delegate) {
    icon_->delegate = delegate;
}

std::optional<QColor> XEmbedStatusItemHost::glyphColour() const {
    return TrayGlyphColour::choose(trayForeground_, trayBackground_);
}

bool XEmbedStatusItemHost::hasAlphaVisual() const {
    return icon_->alpha;
}

void XEmbedStatusItemHost::makeIcon(bool alpha) {
    auto icon = std::make_unique<XEmbedTrayIcon>(alpha);
    if (icon_) {
        icon->delegate = icon_->delegate;
        icon->menu = icon_->menu;
        icon->image = icon_->image;
        icon->setAccessibleName(icon_->accessibleName());
        icon->setToolTip(icon_->toolTip());
        icon->setWindowTitle(icon_->windowTitle());
    }
    icon_ = std::move(icon);
    icon_->winId();  // the native window must exist to be docked; it is shown once the tray took it
}

void XEmbedStatusItemHost::setMenu(QMenu* menu) {
    icon_->menu = menu;
}

void XEmbedStatusItemHost::setImage(const QImage& image) {
    icon_->image = image;
    icon_->update();
    if (backgroundOwed_) backgroundTimer_.start();
}

void XEmbedStatusItemHost::setAccessibilityLabel(const QString& label) {
    icon_->setAccessibleName(label);
    icon_->setToolTip(label);
    icon_->setWindowTitle(label);
}

void XEmbedStatusItemHost::setHighlighted(bool highlighted) {
    if (icon_->highlighted == highlighted) return;
    icon_->highlighted = highlighted;
    icon_->update();
    if (!highlighted && backgroundOwed_) backgroundTimer_.start();
}

bool XEmbedStatusItemHost::isOnScreen() const {
    if (!docked_ || !icon_->windowHandle() || !icon_->windowHandle()->isExposed()) return false;
    auto reply = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, windowId()), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

bool XEmbedStatusItemHost::isHighlighted() const {
    return icon_->highlighted;
}

const StatusItemButton* XEmbedStatusItemHost::button() const {
    return button_.get();
}

xcb_window_t XEmbedStatusItemHost::windowId() const {
    return static_cast<xcb_window_t>(icon_->winId());
}

void XEmbedStatusItemHost::watchRoot() {
    // A tray announces itself with a MANAGER message to the root window. Qt
    // has its own events selected there: add to its mask, never replace it.
    auto cookie = xcb_get_window_attributes(connection_, root_);
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(connection_, cookie, nullptr);
    uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (reply) {
        mask |= reply->your_event_mask;
        std::free(reply);
    }
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

// The desktop's settings manager (XSETTINGS) announces a change of theme; a
// tray repaints in the new theme's colours without telling its icons, so
// what lies behind the icon is read again once it has had time to.
void XEmbedStatusItemHost::watchSettings() {
    auto reply = xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, settingsSelection_), nullptr);
    settingsOwner_ = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    if (settingsOwner_ == XCB_WINDOW_NONE) return;
    // Qt reads the settings on this connection too: add to its mask, never replace it.
    auto attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, settingsOwner_), nullptr);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (attributes) mask |= attributes->your_event_mask;
    std::free(attributes);
    xcb_change_window_attributes(connection_, settingsOwner_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

void XEmbedStatusItemHost::requestDock() {
    auto reply = xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, traySelection_), nullptr);
    xcb_window_t owner = XCB_WINDOW_NONE;
    if (reply) {
        owner = reply->owner;
        std::free(reply);
    }
    if (owner == XCB_WINDOW_NONE) return;  // no tray yet: its MANAGER message will bring us back
    manager_ = owner;
    // To learn when the tray goes away and when it changes its colours.
    const uint32_t managerMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, manager_, XCB_CW_EVENT_MASK, &managerMask);

    // A tray that names a visual with alpha draws its own background behind
    // icons of that depth; the window is made anew when its kind changes.
    const auto visual = X11Support::property32(connection_, manager_, trayVisualAtom_, XCB_ATOM_VISUALID);
    const bool alpha = !visual.empty() && X11Support::visualDepth(connection_, visual[0]) == 32;
    if (!icon_ || alpha != icon_->alpha) makeIcon(alpha);
    readTrayColours();

    const xcb_window_t window = windowId();
    if (!alpha) {
        // The server fills the window with whatever the tray draws behind it,
        // for takeBackground() to read back and paint.
        const uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
        xcb_change_window_attributes(connection_, window, XCB_CW_BACK_PIXMAP, &parentRelative);
    }
    const uint32_t info[2] = {0, 1};  // XEmbed version 0, flags: mapped
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, xembedInfoAtom_, xembedInfoAtom_, 32, 2, info);

    X11Support::sendClientMessage(connection_, manager_, XCB_EVENT_MASK_NO_EVENT, manager_, opcodeAtom_, XCB_CURRENT_TIME,
                                  systemTrayRequestDock, window);
    xcb_flush(connection_);
    askedManager_ = manager_;
}

void XEmbedStatusItemHost::readTrayColours() {
    // Foreground, error, warning and success colours, 16 bits a channel; only
    // the foreground is used.
    const auto colours = X11Support::property32(connection_, manager_, trayColorsAtom_, XCB_ATOM_CARDINAL);
    std::optional<QColor> foreground;
    if (colours.size() >= 3) {
        foreground = QColor::fromRgb(static_cast<int>((colours[0] >> 8) & 0xff), static_cast<int>((colours[1] >> 8) & 0xff),
                                     static_cast<int>((colours[2] >> 8) & 0xff));
    }
    if (foreground == trayForeground_) return;
    const auto before = glyphColour();
    trayForeground_ = foreground;
    if (glyphColour() != before && icon_->delegate) icon_->delegate->statusItemAppearanceChanged();
}

// The icon was shown (docked for the first time or again), redrawn, moved or
// resized by the tray: what lies behind it may have changed. A tray without
// alpha fills the window with its background, which is painted under the
// symbol, so it is read at once. A tray with alpha shows its background around
// the symbol only on the screen, once the icon has drawn itself and the tray
// has drawn it in turn: that is read a moment later, once for a burst of
// events. This is how the symbol learns the tray's colour at start and after
// each embedding: a tray may go on asking for a colour that no longer suits it.
void XEmbedStatusItemHost::backgroundMayHaveChanged() {
    if (icon_->alpha) {
        backgroundTimer_.start();
    } else {
        takeBackground();
    }
}

// The symbol is judged against the tray's average colour behind the icon. A
// tray without alpha also has its background painted under the symbol; on a
// tray with alpha, the screen around the symbol shows it as the user sees it,
// unless the icon's own highlight covers it (a read left undone is made once
// the highlight goes or the symbol changes).
void XEmbedStatusItemHost::takeBackground() {
    if (!docked_) return;
    if (icon_->alpha) {
        backgroundOwed_ = true;  // until the screen is read
        if (icon_->highlighted || icon_->image.isNull() || !isOnScreen()) return;
        const std::optional<QRect> place = rootGeometry();
        if (!place || place->isEmpty()) return;
        const auto colour = backgroundReader_.colourAroundGlyph(*place, icon_->image, icon_->devicePixelRatioF());
        if (!colour) return;
        backgroundOwed_ = false;
        setTrayBackground(colour);
        return;
    }
    const QImage background = backgroundReader_.windowBackground(windowId());
    if (background.isNull()) return;
    icon_->background = background;
    icon_->background.setDevicePixelRatio(icon_->devicePixelRatioF());  // read in device pixels
    icon_->update();
    setTrayBackground(TrayBackgroundReader::averageColour(background, [](int, int) { return true; }));
}

void XEmbedStatusItemHost::setTrayBackground(const std::optional<QColor>& background) {
    if (!background || trayBackground_ == background) return;
    const auto before = glyphColour();
    trayBackground_ = background;
    if (glyphColour() != before && icon_->delegate) icon_->delegate->statusItemAppearanceChanged();
}

void XEmbedStatusItemHost::undocked() {
    docked_ = false;
    askedManager_ = XCB_WINDOW_NONE;  // a tray that announces itself again is asked again
    // The window was unmapped with the tray, but Qt still counts it as shown.
    icon_->hide();
    icon_->highlighted = false;
}

bool XEmbedStatusItemHost::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_REPARENT_NOTIFY) {
        auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
        if (e->window == windowId()) {
            if (e->parent != root_) {
                // Shown only now: showing before the tray took the window races it
                // and leaves a one-pixel icon.
                docked_ = true;
                icon_->show();
            } else if (docked_) {
                undocked();
            }
        }
    } else if (type == XCB_EXPOSE || type == XCB_CONFIGURE_NOTIFY) {
        const xcb_window_t window = type == XCB_EXPOSE ? reinterpret_cast<xcb_expose_event_t*>(event)->window
                                                       : reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
        if (window == windowId()) backgroundMayHaveChanged();
    } else if (type == XCB_PROPERTY_NOTIFY) {
        auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (manager_ != XCB_WINDOW_NONE && e->window == manager_ && e->atom == trayColorsAtom_) readTrayColours();
        if (settingsOwner_ != XCB_WINDOW_NONE && e->window == settingsOwner_ && e->atom == settingsAtom_) {
            for (const int after : {500, 2000}) QTimer::singleShot(after, icon_.get(), [this] { takeBackground(); });
        }
    } else if (type == XCB_CLIENT_MESSAGE) {
        auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (e->window == windowId() && e->type == xdndDropAtom_ && e->format == 32 && !isOwnWindow(e->data.data32[0])) {
            takeDrop(*e);
        } else if (e->window == root_ && e->type == managerAtom_ && e->data.data32[1] == traySelection_) {
            // A tray appeared, or restarted (possibly with the same window id,
            // heard gone first). A tray announces itself just after taking the
            // selection, so an icon made in between has found it and asked
            // already: asked twice, some trays embed the icon twice and drop
            // it back on the root window.
            if (e->data.data32[2] != askedManager_) {
                if (docked_) undocked();
                requestDock();
            }
        } else if (e->window == root_ && e->type == managerAtom_ && e->data.data32[1] == settingsSelection_) {
            watchSettings();  // a settings manager (re)started
        }
    } else if (type == XCB_DESTROY_NOTIFY) {
        auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (manager_ != XCB_WINDOW_NONE && e->window == manager_) {
            manager_ = XCB_WINDOW_NONE;
            undocked();
        }
    }
    return false;
}

bool XEmbedStatusItemHost::isOwnWindow(xcb_window_t window) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// A drop from another program is answered here rather than by Qt, whose
// answer to the source reports every drop as taken. The data is read on a
// connection of our own, the tools decide, and the source is told the truth:
// taken as a copy, or refused (and the drag goes back). Qt then sees a plain
// leave, which ends its side of the drag.
void XEmbedStatusItemHost::takeDrop(xcb_client_message_event_t& drop) {
    const xcb_window_t source = drop.data.data32[0];
    const xcb_timestamp_t time = drop.data.data32[2];
    if (!dropReader_) dropReader_ = XdndDropReader::open();
    const DropPayload payload = dropReader_ ? dropReader_->read(time) : DropPayload{};
    const bool taken = icon_->delegate ? icon_->delegate->statusItemDropped(payload) : false;

    X11Support::sendClientMessage(connection_, source, XCB_EVENT_MASK_NO_EVENT, source, xdndFinishedAtom_, windowId(),
                                  taken ? 1 : 0, taken ? xdndActionCopyAtom_ : static_cast<uint32_t>(XCB_ATOM_NONE));
    xcb_flush(connection_);

    drop.type = xdndLeaveAtom_;
    drop.data.data32[1] = 0;
    drop.data.data32[2] = 0;
}

std::optional<QRect> XEmbedStatusItemHost::rootGeometry() const {
    if (!docked_) return std::nullopt;
    // Asked from the server each time: Qt's own idea of the position goes
    // stale when the tray moves the icon.
    const xcb_window_t window = windowId();
    auto translate =
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    auto geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    std::optional<QRect> result;
    if (translate && geometry) result = QRect(translate->dst_x, translate->dst_y, geometry->width, geometry->height);
    std::free(translate);
    std::free(geometry);
    return result;
}
