#include "ShelfTool/UI/ShelfRow.h"

#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/ToolViews.h"
#include "ShelfTool/Core/ShelfPresentation.h"

namespace {
bool dragActive = false;

QString text(const char* english) {
    return QString::fromStdString(ShelfText::localized(english));
}

// A label that shows one line of plain text, cut in the middle when too long.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QString full) : full_(std::move(full)) {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(20);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(full_);
        setText(full_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

QPixmap rowIcon(const ShelfStore& store, const ShelfItem& item, const QColor& secondary) {
    const QSize size(28, 28);
    if (item.file()) {
        if (const auto path = store.resolvedURL(item)) {
            const QIcon icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(path->string())));
            const QPixmap pixmap = icon.pixmap(64, 64);
            if (!pixmap.isNull()) return pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return Symbols::pixmap(QStringLiteral("doc"), size, secondary);
        }
        return Symbols::pixmap(QStringLiteral("doc.questionmark"), QSize(20, 20), secondary);
    }
    const auto name = item.text() ? QStringLiteral("text.alignleft") : QStringLiteral("link");
    return Symbols::pixmap(name, QSize(18, 18), BrandColors::teal());
}

QToolButton* symbolButton(const QString& symbol, const QString& label, const QColor& colour) {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(QIcon(Symbols::pixmap(symbol, QSize(16, 16), colour)));
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
}  // namespace

namespace ShelfDrag {
bool isActive() {
    return dragActive;
}
void setActive(bool active) {
    dragActive = active;
}
}  // namespace ShelfDrag

ShelfRow::ShelfRow(const ShelfStore& store, ShelfItem item, bool isSelected, Actions actions, QWidget* parent)
    : QWidget(parent), store_(store), item_(std::move(item)), actions_(std::move(actions)), selected_(isSelected) {
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("ShelfRow"));
    const bool missing = store_.isMissing(item_);
    const QColor secondary = ToolViews::secondaryColour(palette());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(8);
    auto* icon = new QLabel;
    icon->setFixedSize(28, 28);
    icon->setAlignment(Qt::AlignCenter);
    QPixmap pixmap = rowIcon(store_, item_, secondary);
    if (missing) {
        QPixmap faded(pixmap.size());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.4);
        painter.drawPixmap(0, 0, pixmap);
        painter.end();
        pixmap = faded;
    }
    icon->setPixmap(pixmap);
    row->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* titleLabel = new ElidedLabel(title());
    titleLabel->setObjectName(QStringLiteral("title"));
    texts->addWidget(titleLabel);
    auto* detailLabel = new ElidedLabel(missing ? text("Not found") : detail());
    detailLabel->setObjectName(QStringLiteral("detail"));
    QFont caption = detailLabel->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    detailLabel->setFont(caption);
    if (missing) {
        ToolViews::markAsWarning(*detailLabel);
    } else {
        ToolViews::markAsSecondary(*detailLabel);
    }
    texts->addWidget(detailLabel);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    share_ = symbolButton(QStringLiteral("square.and.arrow.up"), text("Share"), secondary);
    share_->setObjectName(QStringLiteral("share"));
    share_->setEnabled(!missing);
    remove_ = symbolButton(QStringLiteral("xmark.circle.fill"), text("Remove from the shelf"), secondary);
    remove_->setObjectName(QStringLiteral("remove"));
    connect(share_, &QToolButton::clicked, this, [this] { actions_.share(); });
    connect(remove_, &QToolButton::clicked, this, [this] { actions_.remove(); });
    row->addWidget(share_);
    row->addWidget(remove_);

    setAccessibleName(title() + QStringLiteral(", ") + (missing ? text("Not found") : detail()));
    refreshButtons();
}

QString ShelfRow::title() const {
    return QString::fromStdString(ShelfPresentation::title(item_, store_.resolvedURL(item_)));
}

QString ShelfRow::detail() const {
    return QString::fromStdString(ShelfPresentation::detail(item_, store_.resolvedURL(item_), ShelfText::localized("Text")));
}

void ShelfRow::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    refreshButtons();
    update();
}

bool ShelfRow::buttonsShown() const {
    return !remove_->isHidden();
}

void ShelfRow::refreshButtons() {
    const bool shown = hovering_ || selected_;
    share_->setVisible(shown);
    remove_->setVisible(shown);
}

void ShelfRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    refreshButtons();
    QWidget::enterEvent(event);
}

void ShelfRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    refreshButtons();
    QWidget::leaveEvent(event);
}

void ShelfRow::paintEvent(QPaintEvent*) {
    if (!selected_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = BrandColors::teal();
    fill.setAlphaF(0.22f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, fill);
}

void ShelfRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressedAt_ = event->position();
    actions_.select(
        {.toggle = event->modifiers().testFlag(Qt::ControlModifier), .extend = event->modifiers().testFlag(Qt::ShiftModifier)});
}

void ShelfRow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return;
    const ScreenPoint press{pressedAt_->x(), pressedAt_->y()};
    if (!ShelfPresentation::startsDrag(press, {event->position().x(), event->position().y()})) return;
    startDrag();
}

std::unique_ptr<QMimeData> ShelfRow::dragData(const ShelfStore& store, const std::vector<ShelfItem>& items) {
    QList<QUrl> urls;
    QStringList texts;
    for (const auto& item : items) {
        if (item.file()) {
            if (const auto path = store.resolvedURL(item))
                urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path->string())));
        } else if (const auto* link = item.link()) {
            urls.push_back(QUrl(QString::fromStdString(link->url)));
        } else if (const auto* t = item.text()) {
            texts.push_back(QString::fromStdString(t->text));
        }
    }
    if (urls.isEmpty() && texts.isEmpty()) return nullptr;
    auto data = std::make_unique<QMimeData>();
    if (!urls.isEmpty()) data->setUrls(urls);
    if (!texts.isEmpty()) data->setText(texts.join(QLatin1Char('\n')));
    return data;
}

void ShelfRow::startDrag() {
    pressedAt_.reset();  // one press starts at most one drag
    const auto items = actions_.dragItems();
    auto data = dragData(store_, items);
    if (!data) return;
    std::size_t count = 0;
    for (const auto& item : items) count += (!item.file() || store_.resolvedURL(item)) ? 1 : 0;
    const auto frames = ShelfPresentation::dragImageFrames({16, 16}, count);
    const QSize extent(int(frames.back().x + 32), int(frames.back().y + 32));
    QPixmap image(extent);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QPixmap doc = Symbols::pixmap(QStringLiteral("doc"), QSize(32, 32), ToolViews::secondaryColour(palette()));
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) painter.drawPixmap(int(it->x), int(it->y), doc);
    painter.end();

    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(16, 16));
    ShelfDrag::setActive(true);
    // Blocks in a nested event loop until the drop or cancel.
    drag->exec(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction, Qt::CopyAction);
    ShelfDrag::setActive(false);
}
