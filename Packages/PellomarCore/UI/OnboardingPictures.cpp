/*
 * Draws the first-run window's pictures with QPainter. One helper paints a tool's white symbol on
 * a rounded square with a vertical gradient; both ToolTile and WelcomeRow use it. WelcomeRow
 * copies each tool's texts once and lets the WelcomeAnimation decide how many tiles are revealed
 * and which one is highlighted. It runs that animation only while the row is visible, and it
 * repaints and refreshes the caption on every change. MenuBarPicture lays out a tray strip from
 * the right edge leftward, and ArrowToIcon asks it for the icon's offset so the arrow lines up
 * under the icon.
 */
#include "PellomarCore/UI/OnboardingPictures.h"

#include <QLabel>
#include <QPainter>
#include <QTime>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/PellomarTool.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/TimeOfDayText.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/WindowKit.h"

using CoreTexts::localized;
using namespace ToolViews;
using namespace WindowKit;

namespace OnboardingPictures {
namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The symbol takes 42% of the tile's side, so a 64-pixel tile gets a 26.88-pixel symbol.
qreal symbolSide(qreal tileSide) {
    return tileSide * 0.42;
}

// A tool's symbol on a teal rounded square; grey when the tool is not chosen.
// `symbolImage` is the white symbol, drawn at the symbol's size.
void paintToolTile(QPainter& painter, const QRectF& rect, const QImage& symbolImage, bool inColour = true) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from the base colour at the top to the same colour at 75% opacity at the
    // bottom.
    const QColor base = inColour ? BrandColors::teal() : QColor(0x9a, 0x9a, 0x9a);
    QColor bottom = base;
    bottom.setAlphaF(0.75f);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, base);
    gradient.setColorAt(1, bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    // The corner radius scales with the tile, for example 15.36 pixels on a 64-pixel tile.
    const qreal radius = rect.width() * 0.24;
    painter.drawRoundedRect(rect, radius, radius);
    const qreal side = symbolSide(rect.width());
    // Centres the symbol's square in the tile.
    painter.drawImage(QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), symbolImage);
    painter.restore();
}

QImage whiteSymbol(const QString& symbol, qreal tileSide, qreal devicePixelRatio) {
    // The side is rounded to whole pixels: a 44-pixel tile gives 18.48, which becomes 18.
    const int side = qRound(symbolSide(tileSide));
    return Symbols::image(symbol, QSize(side, side), Qt::white, devicePixelRatio);
}

}  // namespace

ToolTile::ToolTile(QString symbol, int size) : symbol_(std::move(symbol)) {
    setFixedSize(size, size);
}

void ToolTile::setInColour(bool on) {
    inColour_ = on;
    update();
}

void ToolTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A fresh symbol image is made on every paint here; WelcomeRow caches its images instead.
    paintToolTile(painter, QRectF(rect()), whiteSymbol(symbol_, width(), devicePixelRatioF()), inColour_);
}

WelcomeRow::WelcomeRow(const std::vector<PellomarTool*>& tools, Scheduler& scheduler, bool reduceMotion)
    : animation_(scheduler, tools.size(), reduceMotion) {
    // Read once: the row repaints many times a second while a tile bounces.
    for (PellomarTool* tool : tools) tools_.push_back({qs(tool->symbolName()), qs(tool->name()), qs(tool->summary()), {}});
    setObjectName(QStringLiteral("WelcomeRow"));
    // Tiles are drawn 12 pixels from the top, so the row leaves 12 pixels above and 12 below a
    // tile.
    setMinimumHeight(tileSize() + 24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    caption_ = new QWidget;
    auto* column = new QVBoxLayout(caption_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    name_ = plainLabel(QString(), TextStyle::headline);
    name_->setAlignment(Qt::AlignHCenter);
    summary_ = secondaryLabel(QString(), TextStyle::body);
    summary_->setAlignment(Qt::AlignHCenter);
    column->addWidget(name_);
    column->addWidget(summary_);
    column->addStretch(1);
    caption_->setMinimumHeight(60);
    // The highlighted tile bounces each time the animation asks for it.
    bounce_ = new QVariantAnimation(this);
    bounce_->setStartValue(0.0);
    bounce_->setEndValue(1.0);
    bounce_->setDuration(450);
    // Each step of the hop repaints, so paintEvent reads the current value.
    connect(bounce_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    subscription_ = animation_.changed.connect([this] {
        if (animation_.bounce() != lastBounce_) {
            lastBounce_ = animation_.bounce();
            // A hop starts only when the bounce count has changed to a positive value and motion
            // is not reduced.
            if (!animation_.reduceMotion() && lastBounce_ > 0) bounce_->start();
        }
        update();
        showCaption();
    });
    // Fills the caption before the animation's first change.
    showCaption();
}

void WelcomeRow::showEvent(QShowEvent*) {
    // The animation runs only while the row is on screen.
    animation_.start();
}

void WelcomeRow::hideEvent(QHideEvent*) {
    animation_.stop();
}

void WelcomeRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int n = static_cast<int>(tools_.size());
    if (n == 0) return;
    const int size = tileSize();
    const int spacing = spacingFor(size);
    // Centres the whole row; 5 tiles of 64 with spacing 18 take 392 pixels, so in a width of 504
    // the first tile starts at x 56.
    const int total = n * size + (n - 1) * spacing;
    int x = (width() - total) / 2;
    for (int i = 0; i < n; ++i, x += size + spacing) {
        const auto index = static_cast<std::size_t>(i);
        const bool revealed = index < animation_.shown();
        // x still advances past hidden tiles, so revealed tiles already sit at their final places.
        if (!revealed) continue;
        const bool current = index == animation_.current();
        painter.save();
        painter.setOpacity(current ? 1.0 : 0.55);
        QRectF rect(x, 12, size, size);
        if (current && !animation_.reduceMotion()) {
            const qreal grow = size * 0.06;
            // The highlighted tile grows 6% on each side; a 64-pixel tile becomes 71.68 wide. This
            // is why symbolFor draws at 1.12 times the size.
            rect.adjust(-grow, -grow, grow, grow);
            // A short hop up and back while the bounce runs.
            if (bounce_->state() == QAbstractAnimation::Running)
                rect.translate(0, -6 * std::sin(M_PI * bounce_->currentValue().toReal()));
        }
        if (current) {
            QColor glow = BrandColors::teal();
            glow.setAlphaF(0.3f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            // The glow sits 4 pixels lower and 2 pixels wider on each side than the tile, which
            // gives a soft shadow.
            painter.drawRoundedRect(rect.translated(0, 4).adjusted(-2, -2, 2, 2), size * 0.26, size * 0.26);
        }
        paintToolTile(painter, rect, symbolFor(index, size));
        painter.restore();
    }
}

int WelcomeRow::tileSize() const {
    const int n = std::max<int>(1, static_cast<int>(tools_.size()));
    // Before layout the width is 0, so 504 is assumed. The width never counts as less than 200,
    // and 8 pixels are kept free.
    const int available = std::max(200, width() > 0 ? width() : 504) - 8;
    if (n * 64 + (n - 1) * 18 <= available) return 64;
    // For 6 tools in a width of 400, the available 392 pixels are too few for 6*64+5*18=474, so
    // the size is (392-40)/6=58. That size uses spacing 8, the same gap this formula assumes.
    return std::max(20, std::min(64, (available - 8 * (n - 1)) / n));
}

const QImage& WelcomeRow::symbolFor(std::size_t index, int size) {
    // Drawn at the highlighted tile's size, so that every tile draws it smaller or at its own size.
    const qreal dpr = devicePixelRatioF();
    QImage& image = tools_[index].symbol;
    // For size 64 at ratio 2: symbolSide(71.68) rounds to 30, which gives 60 pixels. A change of
    // size or pixel ratio changes this width and rebuilds the image.
    const int pixels = qRound(qRound(symbolSide(size * 1.12)) * dpr);
    if (image.isNull() || image.width() != pixels) image = whiteSymbol(tools_[index].symbolName, size * 1.12, dpr);
    return image;
}

void WelcomeRow::showCaption() {
    const auto index = animation_.current();
    // No valid highlighted tool, for example with an empty tools list, hides the caption.
    if (index >= tools_.size()) {
        caption_->setVisible(false);
        return;
    }
    name_->setText(tools_[index].name);
    summary_->setText(tools_[index].summary);
}

MenuBarPicture::MenuBarPicture(bool reduceMotion) {
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With reduced motion no animation exists, so pulse_ stays 0 and the ring is drawn at full
    // size and full opacity.
    if (!reduceMotion) {
        auto* pulse = new QVariantAnimation(this);
        pulse->setStartValue(0.0);
        pulse->setEndValue(1.0);
        pulse->setDuration(1200);
        pulse->setEasingCurve(QEasingCurve::OutCubic);
        // The pulse loops without end; OutCubic makes the ring spread fast and then slow down.
        pulse->setLoopCount(-1);
        connect(pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            pulse_ = value.toReal();
            update();
        });
        pulse->start();
    }
}

int MenuBarPicture::iconCentreFromRight() const {
    const QFontMetrics metrics(ToolViews::font(TextStyle::body, font()));
    // This matches paintEvent's layout: a 14-pixel margin, the clock's width, a 14-pixel gap, then
    // half the 27-pixel icon (13 with integer division).
    return 14 + metrics.horizontalAdvance(clockText()) + 14 + iconSide / 2;
}

QString MenuBarPicture::clockText() {
    return TimeOfDayText::text(QTime::currentTime());
}

void MenuBarPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), palette(), 0.07f, 8);

    QFont small = ToolViews::font(TextStyle::body, this->font());
    painter.setFont(small);
    const QColor secondary = secondaryColour(palette());
    const QString time = clockText();
    // The clock's text ends 14 pixels from the right edge.
    int x = width() - 14 - painter.fontMetrics().horizontalAdvance(time);
    painter.setPen(secondary);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, time);
    // The program's icon, then the system's symbols to its left.
    x -= 14 + iconSide;
    // In the 34-pixel strip the 27-pixel disc starts at y 3.5.
    const QRectF disc(x, (height() - iconSide) / 2.0, iconSide, iconSide);
    QColor discFill = BrandColors::teal();
    discFill.setAlphaF(0.15f);
    painter.setBrush(discFill);
    painter.drawEllipse(disc);
    // An inset of 6 on each side leaves 15 pixels, the size at which the symbol is requested.
    painter.drawImage(disc.adjusted(6, 6, -6, -6), Symbols::image(QStringLiteral("wrench.and.screwdriver"), QSize(15, 15),
                                                                  BrandColors::teal(), devicePixelRatioF()));
    // At pulse 0 the ring has radius 13.5 and is opaque; at pulse 1 it has radius 21.6 and is
    // fully transparent.
    const qreal scale = 1.0 + 0.6 * pulse_;
    QColor ring = BrandColors::teal();
    ring.setAlphaF(static_cast<float>(1.0 - pulse_));
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    const qreal r = iconSide / 2.0 * scale;
    painter.drawEllipse(disc.center(), r, r);
    for (const char* symbol : {"magnifyingglass", "battery.75percent", "wifi"}) {
        // Each system symbol is 16 pixels wide with a 14-pixel gap, placed further to the left
        // each time.
        x -= 14 + 16;
        painter.drawImage(QRectF(x, (height() - 16) / 2.0, 16, 16),
                          Symbols::image(QString::fromLatin1(symbol), QSize(16, 16), secondary, devicePixelRatioF()));
    }
}

ArrowToIcon::ArrowToIcon(const MenuBarPicture& picture) : picture_(picture) {
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ArrowToIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The arrow's 22-pixel image is centred on the icon's centre, measured from this widget's
    // right edge.
    const int centre = width() - picture_.iconCentreFromRight();
    painter.drawImage(QRectF(centre - 11, 2, 22, 22),
                      Symbols::image(QStringLiteral("arrow.up"), QSize(22, 22), BrandColors::teal(), devicePixelRatioF()));
}

PageDots::PageDots(int count, int current) : count_(count), current_(current) {
    setObjectName(QStringLiteral("PageDots"));
    // Dots are 7 pixels wide with 7 pixels between them, so 5 dots need 63 pixels; paintEvent's
    // i*14 steps match this.
    setFixedSize(count * 7 + (count - 1) * 7, 12);
    // The spoken step counts from 1.
    setAccessibleName(filled(uiText(localized("Step %lld of %lld")), {QString::number(current + 1), QString::number(count)}));
}

void PageDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count_; ++i) {
        QColor colour = secondaryColour(palette());
        colour.setAlphaF(0.35f);
        painter.setBrush(i == current_ ? BrandColors::teal() : colour);
        // 7-pixel dots at y 2.5 are centred in the 12-pixel height.
        painter.drawEllipse(QRectF(i * 14, 2.5, 7, 7));
    }
}

}  // namespace OnboardingPictures
