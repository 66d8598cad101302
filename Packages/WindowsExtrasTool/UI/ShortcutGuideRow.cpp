#include "WindowsExtrasTool/UI/ShortcutGuideRow.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "PellomarCore/UI/ToolViews.h"

namespace {
enum { action, windowsKeys, desktopKeys };

// What the key columns and the gaps between the three columns take from a row's width.
constexpr int fixedColumnsWidth = 2 * (ShortcutGuideRow::keysColumnWidth + ShortcutGuideRow::spacing);

// The width a wrapping text asks for: its whole line when that is short, else
// a quarter or half of 80 average characters, whichever keeps it to a few lines.
int hintWidth(const QFontMetrics& metrics, const QString& text) {
    const int flags = Qt::AlignLeft | Qt::TextWordWrap;
    const int room = metrics.averageCharWidth() * 80;
    QRect bounds = metrics.boundingRect(0, 0, room, 2000, flags, text);
    if (bounds.height() < 4 * metrics.lineSpacing() && bounds.width() > room / 2)
        bounds = metrics.boundingRect(0, 0, room / 2, 2000, flags, text);
    if (bounds.height() < 2 * metrics.lineSpacing() && bounds.width() > room / 4)
        bounds = metrics.boundingRect(0, 0, room / 4, 2000, flags, text);
    return bounds.width();
}
}  // namespace

ShortcutGuideRow::ShortcutGuideRow(Kind kind, const QString& action, const QString& windows, const QString& desktop,
                                   QWidget* parent)
    : QWidget(parent), kind_(kind) {
    const QString texts[] = {action, windows, desktop};
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // A line break in a text stays a line break, as in a label.
        QString text = texts[i];
        text.replace(QChar(u'\n'), QChar::LineSeparator);
        columns_[i].layout.setText(text);
        columns_[i].layout.setCacheEnabled(true);
    }
    // The height follows the width; the policy lets the layout give it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QMargins ShortcutGuideRow::margins() const {
    return kind_ == Kind::heading ? QMargins(12, 10, 12, 4) : QMargins(12, 3, 12, 3);
}

QFont ShortcutGuideRow::columnFont(int column) const {
    QFont f = font();
    if (kind_ == Kind::heading)
        f.setWeight(QFont::DemiBold);
    else if (column == desktopKeys)
        f.setWeight(QFont::Medium);
    return f;
}

int ShortcutGuideRow::actionWidth(int rowWidth) const {
    const QMargins m = margins();
    return std::max(0, rowWidth - m.left() - m.right() - fixedColumnsWidth);
}

std::array<QRect, 3> ShortcutGuideRow::columnRects() const {
    const QRect inner = rect().marginsRemoved(margins());
    const int actionRoom = actionWidth(width());
    std::array<QRect, 3> rects{
        QRect(inner.left(), inner.top(), actionRoom, inner.height()),
        QRect(inner.left() + actionRoom + spacing, inner.top(), keysColumnWidth, inner.height()),
        QRect(inner.left() + actionRoom + 2 * spacing + keysColumnWidth, inner.top(), keysColumnWidth, inner.height())};
    // Right to left, the action is on the right and the columns follow it leftwards.
    if (isRightToLeft())
        for (QRect& r : rects) r.moveLeft(width() - r.left() - r.width());
    return rects;
}

int ShortcutGuideRow::layOut(int column, int width) const {
    Column& c = columns_[static_cast<std::size_t>(column)];
    if (c.laidOutWidth == width) return c.height;
    const QFont f = columnFont(column);
    // A text runs in its own direction, as in a label: right to left, only
    // the columns change places; keys such as "Alt+←" stay as they are.
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(c.layout.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    c.layout.setFont(f);
    c.layout.setTextOption(option);
    // Lines as a wrapping label places them: the font's leading between them,
    // each on a whole pixel, so the heights match what a label would ask for.
    const qreal leading = QFontMetricsF(f).leading();
    qreal y = -leading;
    qreal widest = 0;
    c.layout.beginLayout();
    while (true) {
        QTextLine line = c.layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        y = std::ceil(y + leading);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    c.layout.endLayout();
    c.laidOutWidth = width;
    c.height = static_cast<int>(std::ceil(std::max<qreal>(y, 0)));
    c.overflows = widest > width;
    return c.height;
}

int ShortcutGuideRow::heightForWidth(int width) const {
    const auto [at, added] = heights_.try_emplace(width, 0);
    if (!added) return at->second;
    const QMargins m = margins();
    const int tallest = std::max(
        {layOut(action, actionWidth(width)), layOut(windowsKeys, keysColumnWidth), layOut(desktopKeys, keysColumnWidth)});
    at->second = tallest + m.top() + m.bottom();
    return at->second;
}

QSize ShortcutGuideRow::sizeHint() const {
    if (hint_.isEmpty()) {
        ensurePolished();
        const QMargins m = margins();
        const int width = m.left() + m.right() + fixedColumnsWidth +
                          hintWidth(QFontMetrics(columnFont(action)), columns_[action].layout.text());
        hint_ = QSize(width, heightForWidth(width));
    }
    return hint_;
}

QSize ShortcutGuideRow::minimumSizeHint() const {
    if (minimumHint_.isEmpty()) {
        ensurePolished();
        // The action's longest word, the key columns, and at least one line of text.
        const QMargins m = margins();
        const QFontMetrics metrics(columnFont(action));
        const int longestWord =
            metrics.boundingRect(0, 0, 0, 2000, Qt::AlignLeft | Qt::TextWordWrap, columns_[action].layout.text()).width();
        int line = 0;
        for (int column : {action, windowsKeys, desktopKeys}) line = std::max(line, QFontMetrics(columnFont(column)).height());
        minimumHint_ = QSize(m.left() + m.right() + fixedColumnsWidth + longestWord, line + m.top() + m.bottom());
    }
    return minimumHint_;
}

void ShortcutGuideRow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const auto rects = columnRects();
    const QColor text = palette().color(QPalette::WindowText);
    for (int column : {action, windowsKeys, desktopKeys}) {
        const QRect& room = rects[static_cast<std::size_t>(column)];
        if (!event->rect().intersects(room)) continue;
        layOut(column, room.width());
        const Column& c = columns_[static_cast<std::size_t>(column)];
        painter.setPen(kind_ == Kind::shortcut && column == windowsKeys ? ToolViews::secondaryColour(palette()) : text);
        // A word wider than its column is cut at the column's edge, not drawn over the next one.
        if (c.overflows)
            painter.setClipRect(room);
        else
            painter.setClipping(false);
        c.layout.draw(&painter, room.topLeft());
    }
}

void ShortcutGuideRow::forgetLayout() {
    for (Column& c : columns_) c.laidOutWidth = -1;
    heights_.clear();
    hint_ = QSize();
    minimumHint_ = QSize();
}

void ShortcutGuideRow::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
            // The lines and every height depend on these.
            forgetLayout();
            updateGeometry();
            update();
            break;
        case QEvent::PaletteChange:
        case QEvent::EnabledChange:
        case QEvent::LayoutDirectionChange:
            update();
            break;
        default:
            break;
    }
    QWidget::changeEvent(event);
}
