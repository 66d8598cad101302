/*
 * Shows the status item as a Qt tray icon. Activation signals become either a popup of the menu or
 * a click reported to the delegate. The nested Button answers where the item lies on screen, using
 * the icon's geometry or, failing that, the position of the last click recorded here.
 */
#include "PellomarCore/Linux/SystemTrayStatusItemHost.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

class SystemTrayStatusItemHost::Button final : public StatusItemButton {
public:
    explicit Button(const SystemTrayStatusItemHost& host) : host_(host) {}
    std::optional<QRect> screenRect() const override {
        const QRect geometry = host_.icon_->geometry();
        if (geometry.isValid() && !geometry.isEmpty()) return geometry;
        // Falls back to a 22x22 square centred on the last click: a click at (100, 50) gives the
        // rect from (89, 39) to (110, 60).
        if (host_.lastClick_) return QRect(*host_.lastClick_ - QPoint(11, 11), QSize(22, 22));
        return std::nullopt;
    }

private:
    const SystemTrayStatusItemHost& host_;
};

SystemTrayStatusItemHost::SystemTrayStatusItemHost()
    : icon_(std::make_unique<QSystemTrayIcon>()), button_(std::make_unique<Button>(*this)) {
    // The icon is the connection's context, so the handler goes away together with the icon.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(), [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context) {
            // A tray that asks the icon for its menu (rather than showing the
            // exported one itself) gets it under the pointer.
            if (menu_ && !menu_->isVisible()) menu_->popup(QCursor::pos());
            return;
        }
        if (reason != QSystemTrayIcon::Trigger) return;
        // Stored before the delegate runs, so a delegate that asks button() for a place during the
        // call already gets this click.
        lastClick_ = QCursor::pos();
        if (delegate_) delegate_->statusItemClicked();
    });
    icon_->show();
}

SystemTrayStatusItemHost::~SystemTrayStatusItemHost() {
    icon_->hide();
}

void SystemTrayStatusItemHost::setDelegate(StatusItemHostDelegate* delegate) {
    delegate_ = delegate;
}

void SystemTrayStatusItemHost::setImage(const QImage& image) {
    icon_->setIcon(QIcon(QPixmap::fromImage(image)));
}

void SystemTrayStatusItemHost::setAccessibilityLabel(const QString& label) {
    icon_->setToolTip(label);
}

const StatusItemButton* SystemTrayStatusItemHost::button() const {
    return button_.get();
}

void SystemTrayStatusItemHost::setMenu(QMenu* menu) {
    menu_ = menu;
    icon_->setContextMenu(menu);
}

bool SystemTrayStatusItemHost::isTrayPresent() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}
