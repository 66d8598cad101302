/*
 * Paints a checkable QAbstractButton as a rounded track with a knob, in one of two sizes, with an
 * optional label to its left. sizeHint and paintEvent share the track size and label gap so the
 * hint matches what is drawn. Key presses set byKey_ and mouse presses clear it, which
 * lastToggleByKey reports.
 */
#include "PellomarCore/UI/SwitchButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "PellomarCore/UI/BrandColors.h"

namespace {
// The gap between the label's right edge and the track, used in both sizeHint and paintEvent.
constexpr int labelGap = 10;
}

SwitchButton::SwitchButton(Size size, QWidget* parent) : QAbstractButton(parent), size_(size) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SwitchButton::trackSize() const {
    return size_ == Size::small ? QSize(32, 18) : QSize(40, 22);
}

QSize SwitchButton::sizeHint() const {
    // The extra 4 px leaves 2 px on each side for the focus ring. Example: regular with no text
    // gives 44x26; a label with a 50 px advance widens it to 104.
    QSize hint = trackSize() + QSize(4, 4);
    if (!text().isEmpty()) {
        const QFontMetrics metrics(font());
        hint.rwidth() += metrics.horizontalAdvance(text()) + labelGap;
        hint.setHeight(std::max(hint.height(), metrics.height() + 4));
    }
    return hint;
}

void SwitchButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        byKey_ = true;
        // Auto-repeated presses are accepted but do not click, so holding Space toggles only once.
        if (!event->isAutoRepeat()) click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SwitchButton::mousePressEvent(QMouseEvent* event) {
    // A mouse click completes on release in QAbstractButton; clearing byKey_ here marks that
    // toggle as a pointer one.
    byKey_ = false;
    QAbstractButton::mousePressEvent(event);
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize track = trackSize();
    // The track is centred without a label, otherwise placed against the right edge with a 2 px
    // margin.
    const int x = text().isEmpty() ? (width() - track.width()) / 2 : width() - track.width() - 2;
    const QRectF trackRect(x, (height() - track.height()) / 2.0, track.width(), track.height());
    QColor off = palette().color(QPalette::WindowText);
    // The off track is the text colour at 25% opacity, so it shows on both light and dark
    // palettes.
    off.setAlphaF(0.25f);
    QColor fill = isChecked() ? BrandColors::teal() : off;
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(trackRect, track.height() / 2.0, track.height() / 2.0);
    // The knob is inset 2 px inside the track; regular gives an 18 px knob in a 22 px track.
    const qreal knob = track.height() - 4;
    const qreal knobX = isChecked() ? trackRect.right() - knob - 2 : trackRect.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(knobX, trackRect.top() + 2, knob, knob));
    if (hasFocus()) {
        QPen focus(palette().color(QPalette::Highlight), 1.5);
        p.setPen(focus);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(trackRect.adjusted(-1.5, -1.5, 1.5, 1.5), track.height() / 2.0 + 1.5, track.height() / 2.0 + 1.5);
    }
    if (!text().isEmpty()) {
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        // The label gets everything left of the track minus the gap, on one line.
        p.drawText(QRect(0, 0, x - labelGap, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}
