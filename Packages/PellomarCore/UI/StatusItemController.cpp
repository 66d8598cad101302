#include "PellomarCore/UI/StatusItemController.h"

#include <QApplication>
#include <QObject>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/Symbols.h"

namespace {
constexpr const char* accessibilityLabel = "Pellomar Kit";
constexpr int dotDiameter = 5;

QColor labelColour() {
    return qApp ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::black);
}
}  // namespace

StatusItemController::StatusItemController(ToolRegistry& registry, std::function<void()> onClick,
                                           std::unique_ptr<StatusItemHost> host)
    : registry_(registry), onClick_(std::move(onClick)), host_(std::move(host)), context_(std::make_unique<QObject>()) {
    if (!host_) return;
    host_->setDelegate(this);
    if (host_->button()) host_->setAccessibilityLabel(QString::fromUtf8(accessibilityLabel));
    // Any change of what the registry shows may change the combined indicator
    // (a tool's state, enablement); the icon is re-read a turn later, once.
    subscriptions_.add(registry_.changed.connect([this] { scheduleObserve(); }));
    subscriptions_.add(registry_.menuBarIndicatorChanged.connect([this](MenuBarIndicator) { scheduleObserve(); }));
    observe();
}

StatusItemController::~StatusItemController() {
    subscriptions_.clear();
    if (host_) host_->setDelegate(nullptr);
}

const StatusItemButton* StatusItemController::button() const {
    return host_ ? host_->button() : nullptr;
}

void StatusItemController::observe() {
    observeScheduled_ = false;
    if (!host_ || !host_->button()) return;
    // Plain glyphs take the tray's own glyph colour where the host knows it, so
    // the symbol stands out on a light and on a dark tray alike.
    host_->setImage(image(registry_.menuBarIndicator(), host_->glyphColour().value_or(labelColour())));
}

void StatusItemController::scheduleObserve() {
    if (observeScheduled_) return;
    observeScheduled_ = true;
    QTimer::singleShot(0, context_.get(), [this] { observe(); });
}

QImage StatusItemController::image(MenuBarIndicator indicator, const QColor& label) {
    const bool filled = indicator == MenuBarIndicator::filled || indicator == MenuBarIndicator::filledWithDot;
    const bool dot = indicator == MenuBarIndicator::dot || indicator == MenuBarIndicator::filledWithDot;
    const QString name = QString::fromLatin1(filled ? "wrench.and.screwdriver.fill" : "wrench.and.screwdriver");
    const QColor colour = filled ? BrandColors::teal() : label;
    const QImage symbol = Symbols::image(name, QSize(symbolSize, symbolSize), colour);
    if (!dot) return symbol;

    // The symbol at the left, and in the top-right corner of the four added
    // pixels a teal dot that overlaps the symbol a little.
    QImage out(symbolSize + dotMargin, symbolSize, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPoint(0, 0), symbol);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BrandColors::teal());
    painter.drawEllipse(QRectF(out.width() - dotDiameter, 0, dotDiameter, dotDiameter));
    return out;
}

void StatusItemController::statusItemClicked() {
    log_.info("Status item clicked");
    if (onClick_) onClick_();
}

void StatusItemController::statusItemAppearanceChanged() {
    scheduleObserve();
}

void StatusItemController::statusItemDragEntered() {
    if (host_) host_->setHighlighted(true);
}

void StatusItemController::statusItemDragExited() {
    if (host_) host_->setHighlighted(false);
}

bool StatusItemController::statusItemDropped(const DropPayload& payload) {
    if (host_) host_->setHighlighted(false);
    if (payload.isEmpty()) return false;
    return registry_.handleIconDrop(payload);
}
