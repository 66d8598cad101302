#include "PellomarCore/UI/StatusLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

namespace {
// Longer texts are cut before layout; nothing this long fits two lines anyway.
constexpr int maxLaidOutLength = 4096;
// Wider than any laid-out text, and well inside what a text line can measure.
constexpr qreal unboundedWidth = 1e6;
const QChar ellipsis(0x2026);

QTextOption wrapping() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}
}  // namespace

StatusLabel::StatusLabel(QWidget* parent) : QWidget(parent) {
    // The height follows the width through heightForWidth. The policy must
    // let it grow: a layout never makes a widget whose vertical policy cannot
    // grow taller than its sizeHint, which has the text on one line, and the
    // second line would be cut off.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {
QString oneLine(const QString& text) {
    QString clean = text.left(maxLaidOutLength);
    clean.replace(QChar(u'\n'), QChar(u' '));
    return clean;
}
}  // namespace

void StatusLabel::setPlainText(const QString& text, const QString& brief) {
    QString clean = oneLine(text);
    QString cleanBrief = oneLine(brief);
    if (clean == text_ && cleanBrief == brief_) return;
    text_ = std::move(clean);
    brief_ = std::move(cleanBrief);
    updateToolTip();
    updateGeometry();
    update();
}

void StatusLabel::updateToolTip() {
    setToolTip(shownText() == text_ ? QString() : text_);
}

int StatusLabel::linesFor(const QString& text, int width) const {
    QTextLayout layout(text, font());
    layout.setTextOption(wrapping());
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(width, 1));
        ++lines;
        if (lines > maxLines) break;
    }
    layout.endLayout();
    return lines;
}

int StatusLabel::visibleLines() const {
    return std::clamp(height() / std::max(1, fontMetrics().lineSpacing()), 1, static_cast<int>(maxLines));
}

const QString& StatusLabel::wholeTextFor(int width, int lines) const {
    if (brief_.isEmpty() || text_.isEmpty() || linesFor(text_, width) <= lines) return text_;
    return brief_;
}

QString StatusLabel::shownText(int width, int lines) const {
    const QString& whole = wholeTextFor(width, lines);
    if (whole.isEmpty() || linesFor(whole, width) <= lines) return whole;
    return cut(whole, width, lines);
}

QString StatusLabel::cut(const QString& text, int width, int lines) const {
    // Cut in the middle, between words, so no word is cut in two: keep `keep`
    // words, half from each end, as many as still fit.
    const QStringList words = text.split(QChar(u' '), Qt::SkipEmptyParts);
    const auto cut = [&words](int keep) {
        const int head = (keep + 1) / 2;
        const int tail = keep - head;
        return QStringList(words.mid(0, head)).join(QChar(u' ')) + QChar(u' ') + ellipsis + QChar(u' ') +
               QStringList(words.mid(words.size() - tail)).join(QChar(u' '));
    };
    int low = 1;
    int high = static_cast<int>(words.size()) - 1;
    QString best;
    while (low <= high) {
        const int keep = (low + high) / 2;
        const QString candidate = cut(keep).trimmed();
        if (linesFor(candidate, width) <= lines) {
            best = candidate;
            low = keep + 1;
        } else {
            high = keep - 1;
        }
    }
    if (!best.isEmpty()) return best;
    // Not even one word fits: keep characters instead, half from each end.
    low = 0;
    high = text.size();
    best = QString(ellipsis);
    while (low <= high) {
        const int keep = (low + high) / 2;
        const int head = (keep + 1) / 2;
        const int tail = keep - head;
        const QString candidate = text.left(head) + ellipsis + text.right(tail);
        if (linesFor(candidate, width) <= lines) {
            best = candidate;
            low = keep + 1;
        } else {
            high = keep - 1;
        }
    }
    return best;
}

int StatusLabel::heightForWidth(int width) const {
    if (text_.isEmpty()) return 0;
    const int lines = std::min(linesFor(wholeTextFor(width, maxLines), width), maxLines);
    return lines * fontMetrics().lineSpacing();
}

int StatusLabel::naturalWidth() const {
    // The width the layout itself gives the text on one line: a rounded font
    // advance can be a fraction short of it and break the text in two.
    QTextLayout layout(text_, font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(unboundedWidth);
    layout.endLayout();
    return line.isValid() ? static_cast<int>(std::ceil(line.naturalTextWidth())) : 0;
}

QSize StatusLabel::sizeHint() const {
    const int width = std::min(naturalWidth(), 400);
    return QSize(width, heightForWidth(std::max(width, 1)));
}

QSize StatusLabel::minimumSizeHint() const {
    return QSize(0, text_.isEmpty() ? 0 : fontMetrics().lineSpacing());
}

void StatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    QTextLayout layout(shownText(), font());
    layout.setTextOption(wrapping());
    layout.beginLayout();
    qreal y = 0;
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width());
        line.setPosition(QPointF(0, y));
        y += fontMetrics().lineSpacing();
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
}

void StatusLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        updateToolTip();
    }
    QWidget::changeEvent(event);
}

void StatusLabel::resizeEvent(QResizeEvent* event) {
    updateToolTip();
    QWidget::resizeEvent(event);
}
