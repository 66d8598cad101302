/*
 * Paints and lays out the main window's pieces: fixed colours and category tints, icon badges,
 * tile and column buttons, numbered steps, a flowing grid layout, and window placement.
 * paintIconBadge draws a rounded gradient square with a white symbol. IconBadge, Tile and
 * ColumnButton all paint through it, and the two buttons add a faint hover fill and their wrapped
 * titles. FlowGrid puts items into as many columns as the width allows and reports the height that
 * results. DeferredRefresh merges many requests within one event-loop pass into one call.
 * bringToFront and placeOnScreen show windows and size them to the available screen area.
 */
#include "PellomarCore/UI/WindowKit.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/UiText.h"

using CoreTexts::localized;

namespace WindowKit {
using ToolViews::TextStyle;

namespace Colors {
QColor blue() {
    return QColor(0x2f, 0x7c, 0xf6);
}
QColor purple() {
    return QColor(0xa2, 0x59, 0xd9);
}
QColor gray() {
    return QColor(0x8a, 0x8a, 0x8f);
}
QColor orange() {
    return QColor(0xf7, 0x94, 0x1d);
}
QColor green() {
    return QColor(0x34, 0xb4, 0x5a);
}
// Window text at 35% alpha, fainter than the secondary tint's 60%.
QColor tertiary(const QPalette& palette) {
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.35f);
    return colour;
}
}  // namespace Colors

QColor categoryTint(ToolCategory category) {
    switch (category) {
        case ToolCategory::finder:
            return Colors::blue();
        case ToolCategory::files:
            return BrandColors::teal();
        case ToolCategory::system:
            return Colors::orange();
    }
    // Reached only for a value outside the three categories.
    return Colors::gray();
}

QFrame* divider(Qt::Orientation orientation) {
    auto* line = new QFrame;
    line->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    // A plain frame line is drawn in the window-text colour, which markAsSeparator tints and keeps
    // in step with the palette.
    line->setFrameShadow(QFrame::Plain);
    ToolViews::markAsSeparator(*line);
    return line;
}

// For a 56-pixel-wide rect, the corner radius is 13.44 and the symbol is 28 × 28 px, centred 14 px
// either side of the middle. A copy of the shape shifted 1 px down at 30% alpha forms the shadow.
// The gradient runs from 18% lighter at the top to the tint at the bottom. save and restore leave
// the caller's painter state unchanged.
void paintIconBadge(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = rect.width() * 0.24;
    QColor shadow = tint;
    shadow.setAlphaF(0.3f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawRoundedRect(rect.translated(0, 1), radius, radius);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, tint.lighter(118));
    gradient.setColorAt(1, tint);
    painter.setBrush(gradient);
    painter.drawRoundedRect(rect, radius, radius);
    const qreal side = rect.width() / 2;
    const QRectF symbolRect(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const QSize pixels(qRound(side), qRound(side));
    // Rendered at the painting device's pixel ratio, so the symbol stays sharp on high-density
    // screens.
    painter.drawImage(symbolRect, Symbols::image(symbol, pixels, Qt::white, painter.device()->devicePixelRatioF()));
    painter.restore();
}

IconBadge::IconBadge(QString symbol, QColor tint, int size, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(tint) {
    // With 2 px extra, the badge gets 1 px on each side and room below it for the shadow drawn 1
    // px lower.
    setFixedSize(size + 2, size + 2);  // room for the shadow
    setAccessibleName(QString());
}

void IconBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The width is used for both sides, since the widget is square; the badge starts at the top,
    // leaving the bottom pixels for the shadow.
    paintIconBadge(painter, QRectF(1, 0, width() - 2, width() - 2), symbol_, tint_);
}

namespace {
// The badge mark: a coloured disc with a white check or exclamation mark.
void paintBadgeMark(QPainter& painter, const QPointF& centre, TileBadge badge) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A disc of radius 11 with a white 1.5 px ring. Attention gets a stroke and a dot, and
    // anything else gets a check.
    const qreal r = 11;
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(badge == TileBadge::attention ? Colors::orange() : Colors::green());
    painter.drawEllipse(centre, r, r);
    QPen mark(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(mark);
    painter.setBrush(Qt::NoBrush);
    if (badge == TileBadge::attention) {
        painter.drawLine(centre + QPointF(0, -5.5), centre + QPointF(0, 1.5));
        painter.drawPoint(centre + QPointF(0, 5.5));
    } else {
        QPainterPath check;
        check.moveTo(centre + QPointF(-5, 0.5));
        check.lineTo(centre + QPointF(-1.5, 4));
        check.lineTo(centre + QPointF(5, -3.5));
        painter.drawPath(check);
    }
    painter.restore();
}

QColor hoverFill(const QPalette& palette, float alpha) {
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(alpha);
    return colour;
}
}  // namespace

// The bold weight of a selected title is set before measuring, since bolder text is wider. The
// size then drops 1 px at a time from the callout size until the widest word fits, stopping at 8
// px.
Tile::Tile(QString symbol, QColor tint, const QString& title, std::optional<TileBadge> badge, bool selected)
    : symbol_(std::move(symbol)), tint_(tint), badge_(badge), selected_(selected) {
    setText(title);
    QFont f = ToolViews::font(TextStyle::callout, font());
    if (selected) f.setWeight(QFont::DemiBold);
    // A word wider than the title's room (a long compound in some languages)
    // is drawn smaller rather than cut at both sides.
    while (widestWord(f) > titleWidth && f.pixelSize() > 8) f.setPixelSize(f.pixelSize() - 1);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(title);
    setAccessibleDescription(badge == TileBadge::attention ? uiText(localized("Needs attention"))
                             : badge == TileBadge::active  ? uiText(localized("On"))
                                                           : QString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Splits at spaces, then after each hyphen, keeping the hyphen on the first part. "Datei-Manager
// Pro" is measured as "Datei-", "Manager" and "Pro", and the widest of these counts.
int Tile::widestWord(const QFont& font) const {
    const QFontMetrics metrics(font);
    int widest = 0;
    // Lines break at spaces and after hyphens.
    for (const QString& word : text().split(u' ', Qt::SkipEmptyParts)) {
        qsizetype from = 0;
        while (from < word.size()) {
            const qsizetype hyphen = word.indexOf(u'-', from);
            const qsizetype end = hyphen < 0 ? word.size() : hyphen + 1;
            widest = std::max(widest, metrics.horizontalAdvance(word.mid(from, end - from)));
            from = end;
        }
    }
    return widest;
}

QRect Tile::titleRect() const {
    const QFontMetrics metrics(font());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, titleWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, text());
    // The line count is clamped to 1 or 2, so the rect is at least one line high. A taller wrapped
    // text still keeps its full height, because the larger of the two values is taken.
    const int lines = std::clamp(bounds.height() / std::max(1, metrics.lineSpacing()), 1, 2);
    // Up to two lines; a longer title grows the tile rather than being cut.
    const int height = std::max(bounds.height(), lines * metrics.lineSpacing());
    // The title starts below the 10 px top margin, the plate, and an 8 px gap.
    return QRect((width() - titleWidth) / 2, 10 + plateHeight + 8, titleWidth, height);
}

QSize Tile::sizeHint() const {
    const QFontMetrics metrics(font());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, titleWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, text());
    // The same stack as titleRect, plus 2 px at the bottom.
    return QSize(titleWidth, 10 + plateHeight + 8 + bounds.height() + 2);
}

void Tile::enterEvent(QEnterEvent* event) {
    // The flag only chooses the hover fill in paintEvent; the base handler still runs for
    // QAbstractButton's own hover tracking.
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Tile::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Tile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate((width() - plateWidth) / 2.0, 10, plateWidth, plateHeight);
    // Selection takes precedence over hover. The plate is inset by 1 px so that the 2 px outline
    // stays inside it.
    if (selected_) {
        QColor fill = tint_;
        fill.setAlphaF(0.16f);
        painter.setBrush(fill);
        painter.setPen(QPen(tint_, 2));
        painter.drawRoundedRect(plate.adjusted(1, 1, -1, -1), 16, 16);
    } else if (hovering_) {
        painter.setBrush(hoverFill(palette(), 0.06f));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(plate, 16, 16);
    }
    const QRectF badgeRect(plate.center() - QPointF(28, 28), QSizeF(56, 56));
    paintIconBadge(painter, badgeRect, symbol_, tint_);
    // The mark sits at the plate's top-right corner, 5 px in.
    if (badge_) paintBadgeMark(painter, QPointF(plate.right() - 5, plate.top() + 5), *badge_);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(titleRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
}

ColumnButton::ColumnButton(const QString& title, QString symbol, QColor tint) : symbol_(std::move(symbol)), tint_(tint) {
    setText(title);
    setFont(ToolViews::font(TextStyle::callout, font()));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
    // Expanding width with height-for-width lets a layout give the button any width and ask how
    // tall its wrapped title then becomes.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ColumnButton::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, std::max(20, width - 8), 1000), Qt::AlignHCenter | Qt::TextWordWrap, text());
    // An 8 px top margin, a 36 px badge, a 6 px gap, the title and an 8 px bottom margin. At width
    // 112 the title wraps within 104 px; the wrap width never goes below 20 px.
    return 8 + 36 + 6 + bounds.height() + 8;
}

QSize ColumnButton::sizeHint() const {
    return QSize(112, heightForWidth(112));
}

void ColumnButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ColumnButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ColumnButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressing shows the same fill as hovering.
    if (hovering_ || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(hoverFill(palette(), 0.07f));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    paintIconBadge(painter, QRectF((width() - 36) / 2.0, 8, 36, 36), symbol_, tint_);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(4, 8 + 36 + 6, width() - 8, height() - (8 + 36 + 6)),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
}

// Each entry gets a secondary "1.", "2.", … label, right-aligned in the first column, and its
// wrapping text in the second. Only the text column stretches.
QWidget* steps(const std::vector<std::string>& list, TextStyle style) {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The text's own font, whose digits are all one width, keeps the numbers on the text's baseline.
        auto* number = ToolViews::secondaryLabel(QString::number(i + 1) + u'.', style, false);
        number->setObjectName(QStringLiteral("stepNumber"));
        auto* text = ToolViews::plainLabel(QString::fromStdString(list[i]), style, true);
        text->setObjectName(QStringLiteral("stepText"));
        const int row = static_cast<int>(i);
        grid->addWidget(number, row, 0, Qt::AlignTop | Qt::AlignRight);
        grid->addWidget(text, row, 1, Qt::AlignTop);
    }
    grid->setColumnStretch(1, 1);
    return box;
}

// Owns every item added; the destructor deletes them.
FlowGrid::FlowGrid(int minColumn, int maxColumn, int columnSpacing, int rowSpacing, QWidget* parent)
    : QLayout(parent), minColumn_(minColumn), maxColumn_(maxColumn), columnSpacing_(columnSpacing), rowSpacing_(rowSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowGrid::~FlowGrid() {
    for (QLayoutItem* item : items_) delete item;
}

void FlowGrid::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

QLayoutItem* FlowGrid::itemAt(int index) const {
    // Out-of-range indexes give nullptr, which QLayout needs to find the end of the items.
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowGrid::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

QSize FlowGrid::sizeHint() const {
    return minimumSize();
}

QSize FlowGrid::minimumSize() const {
    // The min/max expression gives 1 for any count, so the height is measured at maxColumn_ wide.
    // The width reported is minColumn_.
    const int width = maxColumn_ * std::max(1, std::min(count(), 1));
    return QSize(minColumn_, heightForWidth(width));
}

int FlowGrid::heightForWidth(int width) const {
    // Measures without moving anything: place with apply false only adds up the row heights.
    return place(QRect(0, 0, width, 0), false);
}

void FlowGrid::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowGrid::place(const QRect& rect, bool apply) const {
    if (items_.empty()) return 0;
    // With width 500, minColumn_ 100 and spacing 10, columns = 510 / 110 = 4, and columnWidth =
    // (500 − 30) / 4 = 117, within [min, max]. A width below minColumn_ still gives one column,
    // widened to minColumn_.
    const int columns = std::max(1, (rect.width() + columnSpacing_) / (minColumn_ + columnSpacing_));
    const int columnWidth = std::clamp((rect.width() - columnSpacing_ * (columns - 1)) / columns, minColumn_, maxColumn_);
    int y = rect.y();
    for (std::size_t start = 0; start < items_.size(); start += static_cast<std::size_t>(columns)) {
        int rowHeight = 0;
        for (std::size_t i = start; i < std::min(items_.size(), start + static_cast<std::size_t>(columns)); ++i) {
            const QSize hint = items_[i]->sizeHint();
            rowHeight = std::max(rowHeight, hint.height());
            if (apply) {
                const int column = static_cast<int>(i - start);
                // Each item keeps its own size hint and is centred in its column; a row is as tall
                // as its tallest item.
                const int x = rect.x() + column * (columnWidth + columnSpacing_) + (columnWidth - hint.width()) / 2;
                items_[i]->setGeometry(QRect(QPoint(x, y), hint));
            }
        }
        y += rowHeight + rowSpacing_;
    }
    // The spacing added after the last row is taken off again; an empty grid measures 0.
    return y - rowSpacing_ - rect.y();
}

QScrollArea* scrollArea(QWidget* content) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // Resizable content follows the viewport's width. With the horizontal bar off, wrapping
    // layouts such as FlowGrid must fit that width.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // Neither the viewport nor the content fills its background, so the window's own background
    // shows through.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

void fillRounded(QPainter& painter, const QRectF& rect, const QPalette& palette, float alpha, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hoverFill(palette, alpha));
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void DeferredRefresh::request() {
    // Any number of requests before the event loop runs again lead to one refresh_ call. The timer
    // is bound to context_, so the call is dropped if context_ is destroyed first.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, context_, [this] {
        // Cleared before refresh_ runs, so a request made during the refresh schedules another
        // one.
        pending_ = false;
        refresh_();
    });
}

std::optional<std::string> textObject(const std::any& object) {
    // Only an exact std::string is accepted; other types, and an empty any, give nullopt.
    if (const auto* text = std::any_cast<std::string>(&object)) return *text;
    return std::nullopt;
}

void bringToFront(QWidget& window) {
    // Showing a minimized window leaves it minimized: it is restored first,
    // keeping the rest of its state (maximized, full screen).
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    // The window is raised before it is activated, so it is on top when it takes focus.
    window.raise();
    window.activateWindow();
}

void placeOnScreen(QWidget& window, QSize wanted, QSize minimum, bool fixed) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // Falls back to the primary screen, and then to a 1280 × 800 area if no screen exists.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // Leave room for the window manager's frame around the content.
    const int frameWidth = 12, frameHeight = 40;
    // Each side is kept at 200 px or more, however small the screen.
    const QSize room(std::max(200, area.width() - frameWidth), std::max(200, area.height() - frameHeight));
    const QSize size = wanted.boundedTo(room);
    if (fixed) {
        window.setFixedSize(size);
    } else {
        if (minimum.isValid()) window.setMinimumSize(minimum.boundedTo(room));
        window.resize(size);
    }
    // For an area of 1920 × 1040 at the origin and a wanted size of 1000 × 700: x = (1920 − 1000 −
    // 12) / 2 + 6 = 460, and y = (1040 − 700 − 40) / 2 = 150. The frame sizes centre the framed
    // window, and y is never placed above the area's top.
    window.move(area.x() + (area.width() - size.width() - frameWidth) / 2 + frameWidth / 2,
                area.y() + std::max(0, (area.height() - size.height() - frameHeight) / 2));
}
}  // namespace WindowKit
