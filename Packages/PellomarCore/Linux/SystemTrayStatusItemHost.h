#pragma once
#include <QPoint>
#include <memory>
#include <optional>

#include "PellomarCore/Ports/StatusItemHost.h"

class QSystemTrayIcon;

// The icon through Qt's tray icon, for desktops without an XEmbed tray (a
// StatusNotifier host over D-Bus, or Wayland). It shows the image and reports
// clicks; such trays pass on no drops and often no position, so the button
// stands in with the place of the last click.
class SystemTrayStatusItemHost final : public StatusItemHost {
public:
    SystemTrayStatusItemHost();
    ~SystemTrayStatusItemHost() override;

    void setDelegate(StatusItemHostDelegate* delegate) override;
    void setImage(const QImage& image) override;
    void setAccessibilityLabel(const QString& label) override;
    void setHighlighted(bool) override {}
    const StatusItemButton* button() const override;

private:
    class Button;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<Button> button_;
    StatusItemHostDelegate* delegate_ = nullptr;
    std::optional<QPoint> lastClick_;
};
