#pragma once
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <memory>
#include <optional>

#include "PellomarCore/Ports/StatusItemHost.h"

class QSystemTrayIcon;

// The icon through Qt's tray icon, for desktops without an XEmbed tray (a
// StatusNotifier host over D-Bus, or Wayland). It shows the image, reports
// clicks and offers the menu, both to trays that show it themselves and to
// those that ask the icon to; such trays pass on no drops and often no
// position, so the button stands in with the place of the last click.
class SystemTrayStatusItemHost final : public StatusItemHost {
public:
    SystemTrayStatusItemHost();
    ~SystemTrayStatusItemHost() override;

    void setDelegate(StatusItemHostDelegate* delegate) override;
    void setImage(const QImage& image) override;
    void setAccessibilityLabel(const QString& label) override;
    void setHighlighted(bool) override {}
    const StatusItemButton* button() const override;
    void setMenu(QMenu* menu) override;
    bool isTrayPresent() const override;

private:
    class Button;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<Button> button_;
    StatusItemHostDelegate* delegate_ = nullptr;
    std::optional<QPoint> lastClick_;
    QPointer<QMenu> menu_;
};
