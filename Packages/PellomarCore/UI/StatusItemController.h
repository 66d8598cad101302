#pragma once
#include <QColor>
#include <QImage>
#include <functional>
#include <memory>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/MenuBarIndicator.h"
#include "PellomarCore/Core/Signal.h"
#include "PellomarCore/Ports/StatusItemHost.h"

class QObject;
class ToolRegistry;

// Owns the program's icon in the tray: draws the registry's combined indicator
// and follows it, turns a click into `onClick` and hands drops on the icon to
// the registry, which offers them to the enabled tools. Main thread only.
class StatusItemController final : private StatusItemHostDelegate {
public:
    StatusItemController(ToolRegistry& registry, std::function<void()> onClick, std::unique_ptr<StatusItemHost> host);
    ~StatusItemController() override;
    StatusItemController(const StatusItemController&) = delete;
    StatusItemController& operator=(const StatusItemController&) = delete;

    // The anchor of the panel, or none while the host gives no button.
    const StatusItemButton* button() const;

    // The icon for one indicator. `label` is the colour of the plain symbol
    // (the tray's glyph colour), which the tray shows on its own background.
    static QImage image(MenuBarIndicator indicator, const QColor& label);
    // The size of the plain symbol and the width the dot adds.
    static constexpr int symbolSize = 16;
    static constexpr int dotMargin = 4;

private:
    void statusItemClicked() override;
    void statusItemDragEntered() override;
    void statusItemDragExited() override;
    bool statusItemDropped(const DropPayload& payload) override;
    void statusItemAppearanceChanged() override;

    void observe();
    void scheduleObserve();

    ToolRegistry& registry_;
    std::function<void()> onClick_;
    std::unique_ptr<StatusItemHost> host_;
    std::unique_ptr<QObject> context_;  // queued re-reads die with the controller
    bool observeScheduled_ = false;
    SubscriptionBag subscriptions_;
    Log log_{LogCategory::panel};
};
