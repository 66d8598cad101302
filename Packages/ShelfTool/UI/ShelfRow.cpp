/*
 * Draws one shelf item as a widget row: an icon, an elided title over a caption-sized detail line,
 * and share and remove buttons that show while the row is hovered or selected. refresh() rebuilds
 * title, detail and icon from the ShelfStore's resolved path and runs at the start of every paint,
 * so file moves show up on the next repaint. Clicks, selection and drags are handed to the Actions
 * callbacks. A press records its position, and a move past the drag threshold builds mime data
 * from the dragged items and runs a QDrag while the shared ShelfDrag flag is set.
 */
#include "ShelfTool/UI/ShelfRow.h"

#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QToolButton>
#include <QUrl>

#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "ShelfTool/Core/ShelfPresentation.h"

using ShelfText::localized;

namespace {
// Read through ShelfDrag::isActive, and true only while startDrag's drag is running.
bool dragActive = false;
// Pixel sizes shared by height(), placeButtons() and paintEvent(), so a layout change must keep
// all three in step.
constexpr int iconSide = 28;
constexpr int buttonSide = 24;
constexpr int marginX = 8;
constexpr int marginY = 5;
constexpr int spacing = 8;

QFont captionFont(const QFont& font) {
    return ToolViews::font(ToolViews::TextStyle::footnote, font);
}

// The icons of a kind of item and of the buttons, drawn once per colour and size.
QPixmap symbol(const QString& name, QSize size, const QColor& colour) {
    // The key holds the name, the colour with its alpha, and only the width, which is enough
    // because every caller here passes a square size.
    const QString key =
        QStringLiteral("shelf:") + name + QLatin1Char(':') + colour.name(QColor::HexArgb) + QString::number(size.width());
    QPixmap pixmap;
    // Draws and inserts on a miss; if the cache has evicted the entry, the symbol is simply drawn
    // again.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = Symbols::pixmap(name, size, colour);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

// A resolved file gets the platform file icon scaled to 28×28, or the plain doc symbol when the
// provider yields nothing. An unresolved file gets a smaller question-mark symbol, and text and
// link items get teal 18px symbols.
QPixmap rowIcon(const ShelfItem& item, const std::optional<std::filesystem::path>& resolved, const QColor& secondary) {
    const QSize size(iconSide, iconSide);
    if (item.file()) {
        if (resolved) {
            const QIcon icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(resolved->string())));
            const QPixmap pixmap = icon.pixmap(64, 64);
            if (!pixmap.isNull()) return pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return symbol(QStringLiteral("doc"), size, secondary);
        }
        // Smaller than iconSide; paintEvent centres by the pixmap's size, so this sits 4px inside
        // the icon box on each side.
        return symbol(QStringLiteral("doc.questionmark"), QSize(20, 20), secondary);
    }
    const auto name = item.text() ? QStringLiteral("text.alignleft") : QStringLiteral("link");
    return symbol(name, QSize(18, 18), BrandColors::teal());
}

// A small button for the symbol `name`; its row draws the symbol in the palette's colour.
QToolButton* symbolButton(const QString& name, const QString& label, QWidget* parent) {
    // The parent owns the button. The "symbol" property is read back by the palette callback to
    // redraw the icon, and NoFocus keeps clicks from taking keyboard focus.
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setProperty("symbol", name);
    button->setFixedSize(buttonSide, buttonSide);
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

// Both buttons are created without icons; their icons come only from the palette callback below.
ShelfRow::ShelfRow(const ShelfStore& store, ShelfItem item, bool isSelected, Actions actions, QWidget* parent)
    : QWidget(parent), store_(store), item_(std::move(item)), actions_(std::move(actions)), selected_(isSelected) {
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("ShelfRow"));
    share_ = symbolButton(QStringLiteral("square.and.arrow.up"), uiText(localized("Share")), this);
    share_->setObjectName(QStringLiteral("share"));
    remove_ = symbolButton(QStringLiteral("xmark.circle.fill"), uiText(localized("Remove from the shelf")), this);
    remove_->setObjectName(QStringLiteral("remove"));
    connect(share_, &QToolButton::clicked, this, [this] { actions_.share(); });
    connect(remove_, &QToolButton::clicked, this, [this] { actions_.remove(); });
    // The symbols again in the new palette's secondary colour after a switch between light and dark.
    ToolViews::followPalette(*this, [this] {
        const QColor faded = ToolViews::secondaryColour(palette());
        for (QToolButton* button : {share_, remove_})
            button->setIcon(QIcon(symbol(button->property("symbol").toString(), QSize(16, 16), faded)));
        // Forces refresh to rebuild the row icon, whose fallback symbols use the secondary colour.
        drawnOnce_ = false;
        refresh();
    });
    refreshButtons();
}

// The taller of the icon, the buttons and the two text lines with their 1px gap, plus top and
// bottom margins. Example: a 16px title and a 13px caption give 30, then max(28, 24, 30) + 10 =
// 40.
int ShelfRow::height(const QWidget& context) {
    const int texts = QFontMetrics(context.font()).height() + 1 + QFontMetrics(captionFont(context.font())).height();
    return std::max({iconSide, buttonSide, texts}) + 2 * marginY;
}

QSize ShelfRow::sizeHint() const {
    return {240, height(*this)};
}

void ShelfRow::setItem(ShelfItem item) {
    // An equal item skips both the refresh and the repaint.
    if (item == item_) return;
    item_ = std::move(item);
    refresh();
    update();
}

void ShelfRow::refresh() {
    const auto resolved = store_.resolvedPath(item_);
    const bool missing = item_.file() && !resolved;
    const QString title = QString::fromStdString(ShelfPresentation::title(item_, resolved));
    const QString detail = missing
                               ? uiText(localized("Not found"))
                               : QString::fromStdString(ShelfPresentation::detail(item_, resolved, ShelfText::localized("Text")));
    // The icon is rebuilt only on the first call or when the resolved path or missing state
    // changes; title and detail are recomputed every time.
    if (!drawnOnce_ || resolved != resolved_ || missing != missing_) {
        QPixmap pixmap = rowIcon(item_, resolved, ToolViews::secondaryColour(palette()));
        // A missing file's icon is copied at 40% opacity onto a transparent pixmap of the same
        // size.
        if (missing) {
            QPixmap faded(pixmap.size());
            faded.fill(Qt::transparent);
            QPainter painter(&faded);
            painter.setOpacity(0.4);
            painter.drawPixmap(0, 0, pixmap);
            painter.end();
            pixmap = faded;
        }
        icon_ = pixmap;
    }
    drawnOnce_ = true;
    resolved_ = resolved;
    missing_ = missing;
    // Share is disabled whenever a file item cannot be resolved.
    share_->setEnabled(!missing);
    // The tooltip and accessible name are touched only when the text actually changed.
    if (title != title_ || detail != detail_) {
        title_ = title;
        detail_ = detail;
        setToolTip(title_);
        setAccessibleName(title_ + QStringLiteral(", ") + detail_);
    }
}

void ShelfRow::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    refreshButtons();
    update();
}

bool ShelfRow::buttonsShown() const {
    // refreshButtons toggles both buttons together, so the remove button stands for both.
    return !remove_->isHidden();
}

void ShelfRow::refreshButtons() {
    const bool shown = hovering_ || selected_;
    share_->setVisible(shown);
    remove_->setVisible(shown);
    update();
}

// Right-aligns the buttons and centres them vertically. Example: a width of 240 puts remove at x =
// 208 and share at 240 − 8 − 48 − 8 = 176.
void ShelfRow::placeButtons() {
    const int top = (QWidget::height() - buttonSide) / 2;
    remove_->move(width() - marginX - buttonSide, top);
    share_->move(width() - marginX - 2 * buttonSide - spacing, top);
}

void ShelfRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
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
    refresh();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A selected row gets a rounded teal fill at 22% alpha behind its content.
    if (selected_) {
        QColor fill = BrandColors::teal();
        fill.setAlphaF(0.22f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, fill);
    }
    const QRect iconBox(marginX, (QWidget::height() - iconSide) / 2, iconSide, iconSide);
    const QSizeF iconSize = icon_.deviceIndependentSize();
    painter.drawPixmap(QPointF(iconBox.x() + (iconSide - iconSize.width()) / 2, iconBox.y() + (iconSide - iconSize.height()) / 2),
                       icon_);

    const int left = iconBox.right() + 1 + spacing;
    // With the buttons shown, text stops 4px before the share button's spacing. Example: at width
    // 240, right = 176 − 8 − 4 = 164 and left = 35 + 1 + 8 = 44, giving 120px of text.
    const int right = (buttonsShown() ? share_->x() - spacing : width() - marginX) - 4;
    const QFont caption = captionFont(font());
    const QFontMetrics titleMetrics(font());
    const QFontMetrics detailMetrics(caption);
    const int textHeight = titleMetrics.height() + 1 + detailMetrics.height();
    const int top = (QWidget::height() - textHeight) / 2;
    // Clamped so a very narrow row elides to nothing instead of getting a negative width.
    const int width = std::max(0, right - left);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideMiddle, width));
    painter.setPen(missing_ ? ToolViews::warningColour(palette()) : ToolViews::secondaryColour(palette()));
    painter.setFont(caption);
    painter.drawText(QRect(left, top + titleMetrics.height() + 1, width, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detail_, Qt::ElideMiddle, width));
}

void ShelfRow::mousePressEvent(QMouseEvent* event) {
    // Non-left buttons go to the base class and record no press, so they cannot start a drag.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressedAt_ = event->position();
    // Ctrl toggles the row in the selection and Shift extends the selection.
    actions_.select(
        {.toggle = event->modifiers().testFlag(Qt::ControlModifier), .extend = event->modifiers().testFlag(Qt::ShiftModifier)});
}

void ShelfRow::mouseMoveEvent(QMouseEvent* event) {
    // Needs a recorded press with the left button still held; startDrag clears the press, so one
    // gesture drags once.
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return;
    const ScreenPoint press{pressedAt_->x(), pressedAt_->y()};
    if (!ShelfPresentation::startsDrag(press, {event->position().x(), event->position().y()})) return;
    startDrag();
}

// Resolved files become local file URLs, links become URLs, and texts are joined with newlines
// into plain text; unresolved files are dropped. Example: a resolved file plus the texts "a" and
// "b" give one URL and the text "a\nb". Returns null when nothing remains.
std::unique_ptr<QMimeData> ShelfRow::dragData(const ShelfStore& store, const std::vector<ShelfItem>& items) {
    QList<QUrl> urls;
    QStringList texts;
    for (const auto& item : items) {
        if (item.file()) {
            if (const auto path = store.resolvedPath(item))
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
    // Counts the same items dragData keeps, so the stacked image shows one frame per dragged
    // entry.
    for (const auto& item : items) count += (!item.file() || store_.resolvedPath(item)) ? 1 : 0;
    const auto frames = ShelfPresentation::dragImageFrames({16, 16}, count);
    // The last frame's offset plus the 32px doc symbol bounds the image.
    const QSize extent(int(frames.back().x + 32), int(frames.back().y + 32));
    QPixmap image(extent);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QPixmap doc = Symbols::pixmap(QStringLiteral("doc"), QSize(32, 32), ToolViews::secondaryColour(palette()));
    // Drawn last frame first, so the first frame ends up on top.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) painter.drawPixmap(int(it->x), int(it->y), doc);
    painter.end();

    // The drag is parented to the row, which owns it.
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(16, 16));
    ShelfDrag::setActive(true);
    // Blocks in a nested event loop until the drop or cancel.
    drag->exec(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction, Qt::CopyAction);
    // Cleared once exec returns, whether the drag was dropped or cancelled.
    ShelfDrag::setActive(false);
}
