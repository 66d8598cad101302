/*
 * Builds the shared widget pieces that tools and windows draw with: fonts by style, placeholder
 * filling, tinted colours, labels, switches, buttons, rows, cards and forms. Tints are remembered
 * per widget in a dynamic property that maps each palette role to the tint and the colour last
 * written. giveTints recomputes those colours from the application's palette, and one shared event
 * filter calls it again on every palette change. followPalette covers pictures drawn once, through
 * a child object that reruns its function. The status line switches its foreground role between a
 * warning role and window text instead of rewriting colours.
 */
#include "PellomarCore/UI/ToolViews.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

#include "PellomarCore/UI/ShortcutRecorder.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/SwitchButton.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/Views.h"

namespace ToolViews {
namespace {
// The rounded, lightly filled background of a form section.
class SectionBox final : public QFrame {
public:
    SectionBox() { setObjectName(QStringLiteral("section")); }

protected:
    // Only the rounded fill is painted; QFrame's own painting is not called, so no frame line is
    // drawn.
    void paintEvent(QPaintEvent*) override { paintRoundedFill(*this); }
};
}  // namespace

// Family, style and every other attribute come from `base`; only pixel size and weight are
// replaced, e.g. body gives 13 px Normal.
QFont font(TextStyle style, const QFont& base) {
    QFont f(base);
    auto set = [&f](int pixels, QFont::Weight weight) {
        f.setPixelSize(pixels);
        f.setWeight(weight);
    };
    switch (style) {
        case TextStyle::largeTitle:
            set(26, QFont::DemiBold);
            break;
        case TextStyle::title:
            set(22, QFont::Bold);
            break;
        case TextStyle::title2:
            set(17, QFont::DemiBold);
            break;
        case TextStyle::title3:
            set(15, QFont::Normal);
            break;
        case TextStyle::headline:
            set(13, QFont::DemiBold);
            break;
        case TextStyle::body:
            set(13, QFont::Normal);
            break;
        case TextStyle::callout:
            set(12, QFont::Normal);
            break;
        case TextStyle::footnote:
            set(11, QFont::Normal);
            break;
    }
    return f;
}

// Each value takes whichever of "%@" or "%lld" comes first. For "%lld of %@" with {"3", "five"},
// the first pass finds "%@" at 7 and "%lld" at 0 and replaces four characters, giving "3 of %@";
// the second pass gives "3 of five". Values left over once no placeholder remains are dropped, and
// placeholders left over once the values run out stay as they are.
QString filled(QString format, const QStringList& values) {
    for (const QString& value : values) {
        qsizetype at = format.indexOf(QLatin1String("%@"));
        qsizetype length = 2;
        const qsizetype number = format.indexOf(QLatin1String("%lld"));
        if (number >= 0 && (at < 0 || number < at)) {
            at = number;
            length = 4;
        }
        if (at < 0) break;
        format.replace(at, length, value);
    }
    return format;
}

namespace {
// Alphas applied to the window-text colour: 60% for secondary text, 14% for separators.
constexpr float secondaryAlpha = 0.6f;
constexpr float separatorAlpha = 0.14f;

QColor faded(const QPalette& palette, float alpha) {
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(alpha);
    return colour;
}

// The tints given to a widget, by palette role: the tint and the colour last
// given, so that a tint is followed only while no other colour was set on the
// role since.
constexpr const char* givenTints = "pellomarTints";

// For each recorded role, the tint is recomputed only if the role still holds the colour last
// written. An invalid last colour, as setTint stores, always lets it through. A widget with no
// recorded tints is left untouched.
void giveTints(QWidget& widget) {
    QVariantMap given = widget.property(givenTints).toMap();
    if (given.isEmpty()) return;
    // The application's palette for this widget, not the widget's own, whose
    // tinted roles would fade twice.
    const QPalette natural = QApplication::palette(&widget);
    QPalette palette = widget.palette();
    for (auto it = given.begin(); it != given.end(); ++it) {
        const auto role = static_cast<QPalette::ColorRole>(it.key().toInt());
        QVariantList entry = it.value().toList();
        const QColor last = entry.value(1).value<QColor>();
        if (last.isValid() && palette.color(role) != last) continue;
        const QColor colour = tintColour(static_cast<Tint>(entry.value(0).toInt()), natural);
        palette.setColor(role, colour);
        *it = QVariantList{entry.value(0), colour};
    }
    // The record is stored before setPalette, because setPalette sends a PaletteChange that
    // reenters here. That call then finds the new colours as the last given, computes the same
    // palette and stops.
    widget.setProperty(givenTints, given);
    // QPalette's == compares colours only. Checking the resolve mask as well makes sure a role
    // whose colour happens to match is still set explicitly, so it stays fixed when the parent's
    // palette changes.
    if (palette != widget.palette() || palette.resolveMask() != widget.palette().resolveMask()) widget.setPalette(palette);
}

// Gives tinted widgets their tints again when the palette changes: a colour
// set on a widget stays whatever the application's palette becomes, and a
// secondary line made in the light palette would be drawn nearly black on the
// dark one, a warning's dark orange would hardly show.
class TintFollower final : public QObject {
public:
    // One instance serves every tinted widget. It returns false so the widget still handles its
    // own palette event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if ((type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange) && watched->isWidgetType())
            giveTints(static_cast<QWidget&>(*watched));
        return false;
    }
};

// Calls its function whenever the palette of the widget it belongs to changes.
class PaletteFollower final : public QObject {
public:
    // Parented to the widget, so it is deleted with it and apply_ is never called afterwards.
    PaletteFollower(QWidget& widget, std::function<void()> apply) : QObject(&widget), apply_(std::move(apply)) {
        widget.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // The guard stops a palette change made by apply_ itself from running apply_ again
        // recursively.
        if (event->type() == QEvent::PaletteChange && !applying_) {
            applying_ = true;
            apply_();
            applying_ = false;
        }
        return false;
    }

private:
    std::function<void()> apply_;
    bool applying_ = false;
};

// Lightness runs 0 to 255. A window colour of (30, 30, 30) has lightness 30 and counts as dark.
bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}
}  // namespace

QColor tintColour(Tint tint, const QPalette& palette) {
    const bool dark = isDark(palette);
    switch (tint) {
        case Tint::text:
            return palette.color(QPalette::WindowText);
        case Tint::secondary:
            return faded(palette, secondaryAlpha);
        case Tint::separator:
            return faded(palette, separatorAlpha);
        case Tint::warning:
            return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0x9a, 0x4a, 0x00);
        case Tint::accent:
            return dark ? QColor(0x2d, 0xd4, 0xbf) : QColor(0x0a, 0x6b, 0x60);
        case Tint::success:
            return dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x17, 0x6a, 0x2c);
        case Tint::selection:
            return dark ? QColor(0x2a, 0x6d, 0xb5) : QColor(0x1f, 0x6f, 0xb2);
    }
    // Reached only for a value outside the enumerators.
    return palette.color(QPalette::WindowText);
}

// The follower is installed only on a widget's first tint, when the map was still empty. Calling
// again for the same role replaces the entry and clears its last colour, so the new tint wins even
// over a colour set by other means.
void setTint(QWidget& widget, Tint tint, QPalette::ColorRole role) {
    static TintFollower follower;
    QVariantMap given = widget.property(givenTints).toMap();
    const QString key = QString::number(static_cast<int>(role));
    const bool following = !given.isEmpty();
    // No last colour: the new tint is given whatever the role holds now.
    given.insert(key, QVariantList{static_cast<int>(tint), QColor()});
    widget.setProperty(givenTints, given);
    giveTints(widget);
    if (!following) widget.installEventFilter(&follower);
}

void followPalette(QWidget& widget, std::function<void()> apply) {
    // Runs once now; later runs come only from PaletteChange events on the widget.
    apply();
    new PaletteFollower(widget, std::move(apply));
}

QColor warningColour() {
    return tintColour(Tint::warning, QApplication::palette());
}

QColor warningColour(const QPalette& palette) {
    return tintColour(Tint::warning, palette);
}

QColor secondaryColour(const QPalette& palette) {
    return faded(palette, secondaryAlpha);
}

QColor separatorColour(const QPalette& palette) {
    return faded(palette, separatorAlpha);
}

void markAsSecondary(QWidget& widget) {
    setTint(widget, Tint::secondary);
}

void markAsSeparator(QWidget& widget) {
    setTint(widget, Tint::separator);
}

void setTextStyle(QWidget& widget, TextStyle style) {
    widget.setFont(font(style, widget.font()));
}

// Fills the whole widget with window text at 5% alpha and an 8 px corner radius.
void paintRoundedFill(QWidget& widget) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = widget.palette().color(QPalette::WindowText);
    fill.setAlphaF(0.05f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(widget.rect()), 8, 8);
}

// Both the window-text and the text roles are tinted, covering widgets that draw their text in
// either role.
void markAsWarning(QWidget& widget) {
    setTint(widget, Tint::warning, QPalette::WindowText);
    setTint(widget, Tint::warning, QPalette::Text);
}

// The warning colour lives in BrightText, and refresh only chooses which role is the foreground,
// so a panel that recolours WindowText never overwrites it. The refresh lambda holds a raw label
// pointer. The subscription is kept with the label, so it cannot outlive it.
ViewPtr makeStatus(std::function<StatusLine()> compute, Signal<>& changed) {
    auto label = std::make_unique<StatusLabel>();
    label->setObjectName(QStringLiteral("statusText"));
    // A warning is drawn in a role of its own, which the panel's colouring of
    // its status lines (window text) leaves alone.
    setTint(*label, Tint::warning, QPalette::BrightText);
    auto refresh = [l = label.get(), compute = std::move(compute)] {
        const StatusLine line = compute();
        l->setPlainText(line.text, line.brief);
        l->setAccessibleName(line.text);
        l->setForegroundRole(line.isWarning ? QPalette::BrightText : QPalette::WindowText);
        l->update();
        // An Alert accessibility event is what makes assistive technology read the new text aloud.
        if (line.announce) {
            QAccessibleEvent event(l, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        }
    };
    // Run once before connecting, so the label has its text before `changed` first fires.
    refresh();
    keepWithWidget(*label, changed.connect(refresh));
    return makeView(std::move(label));
}

// Plain-text format keeps characters such as < or & in tool texts from being read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

QLabel* plainLabel(const QString& text, TextStyle style, bool wrap, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    setTextStyle(*label, style);
    label->setWordWrap(wrap);
    if (wrap) {
        // The Minimum vertical policy keeps a wrapped label from being squeezed below the height
        // its text needs.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        // Extra height goes below the text, never above it.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return label;
}

QLabel* secondaryLabel(const QString& text, TextStyle style, bool wrap) {
    QLabel* label = plainLabel(text, style, wrap);
    markAsSecondary(*label);
    return label;
}

QLabel* footnote(const QString& text) {
    QLabel* label = plainLabel(text);
    setTextStyle(*label, TextStyle::footnote);
    markAsSecondary(*label);
    return label;
}

// The colour is fixed once drawn, at the label's device pixel ratio at creation; it does not
// follow later palette changes.
QLabel* symbolLabel(const QString& symbol, int pixels, const QColor& colour) {
    auto* label = new QLabel;
    label->setPixmap(Symbols::pixmap(symbol, QSize(pixels, pixels), colour, label->devicePixelRatioF()));
    label->setFixedSize(pixels, pixels);
    label->setAccessibleName(QString());
    return label;
}

QLabel* symbolLabel(const QString& symbol, int pixels, Tint tint) {
    auto* label = new QLabel;
    label->setFixedSize(pixels, pixels);
    label->setAccessibleName(QString());
    followPalette(*label, [label, symbol, pixels, tint] {
        // Uses the application's palette for the label rather than the label's own, matching how
        // giveTints picks its colours.
        const QColor colour = tintColour(tint, QApplication::palette(label));
        label->setPixmap(Symbols::pixmap(symbol, QSize(pixels, pixels), colour, label->devicePixelRatioF()));
    });
    return label;
}

// In compact form the label is kept only as the accessible name and tooltip.
QAbstractButton* makeSwitch(const QString& label, bool compact) {
    auto* button = new SwitchButton(compact ? SwitchButton::Size::small : SwitchButton::Size::regular);
    if (!compact) button->setText(label);
    button->setAccessibleName(label);
    if (compact) button->setToolTip(label);
    return button;
}

QAbstractButton* makeSmallButton(const QString& title, std::function<void()> action) {
    auto* button = new QPushButton(title);
    setTextStyle(*button, TextStyle::footnote);
    // The button is the connection's context, so the connection ends when the button is destroyed;
    // an empty action is ignored.
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

QHBoxLayout* shortcutRow(const QString& label, std::function<std::optional<Shortcut>()> get,
                         std::function<void(const std::optional<Shortcut>&)> set, GlobalHotKey& hotKey,
                         const KeyboardLayout* layout, WindowManagerName& windowManager) {
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(label), 1);
    // With a layout, the recorder follows the hot key's taken state through a subscription kept
    // with the recorder. Without one, a static label shows the shortcut's text, which is empty
    // when `get` is empty or returns nothing.
    if (layout) {
        auto* recorder =
            new ShortcutRecorder(ShortcutRecorder::Binding{std::move(get), std::move(set)}, hotKey.isTaken(), *layout);
        keepWithWidget(*recorder, hotKey.isTakenChanged.connect([recorder](bool taken) { recorder->setTaken(taken); }));
        recorder->followWindowManager(windowManager);
        row->addWidget(recorder);
    } else {
        const std::optional<Shortcut> shortcut = get ? get() : std::nullopt;
        row->addWidget(plainLabel(shortcut ? QString::fromStdString(shortcut->text(nullptr)) : QString()));
    }
    return row;
}

QHBoxLayout* titleRow(const QString& title, QWidget* status, QWidget* control) {
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* heading = plainLabel(title);
    heading->setObjectName(QStringLiteral("title"));
    setTextStyle(*heading, TextStyle::headline);
    texts->addWidget(heading);
    if (status) {
        setTextStyle(*status, TextStyle::footnote);
        markAsSecondary(*status);
        texts->addWidget(status);
    }
    // The text column gets stretch 1, so the control is pushed to the right edge.
    row->addLayout(texts, 1);
    if (control) row->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

GroupCard::GroupCard(const QString& title, QWidget* parent) : QFrame(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* heading = plainLabel(title, TextStyle::headline);
    heading->setObjectName(QStringLiteral("cardTitle"));
    // Hidden only once it is in the card: shown while it has no parent, the
    // label would be a window of its own for a moment.
    column->addWidget(heading);
    if (title.isEmpty()) heading->hide();
    // Rows added through content() sit under the heading with no extra margins or spacing of their
    // own.
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    column->addLayout(content_);
}

void GroupCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(separatorColour(palette()), 1));
    painter.setBrush(palette().color(QPalette::Base));
    // Insetting by half a pixel puts the 1 px pen on whole pixels inside the widget, so the border
    // is neither blurred nor clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

FormView::FormView(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(20, 20, 20, 20);
    column_->setSpacing(6);
    // The closing stretch stays last, so sections stay at the top and addSection inserts before
    // it.
    column_->addStretch(1);
}

QVBoxLayout* FormView::addSection(const QString& header, const QString& footer) {
    // On the first call the count is 1, so `at` is 0 and no spacing is added. The header, box and
    // footer then take places 0, 1 and 2, with the stretch at 3. On the next call `at` is 3, so 14
    // px of spacing goes in first.
    int at = column_->count() - 1;  // before the closing stretch
    if (at > 0) column_->insertSpacing(at++, 14);
    if (!header.isEmpty()) {
        QLabel* title = plainLabel(header);
        QFont font = title->font();
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        column_->insertWidget(at++, title);
    }
    auto* box = new SectionBox;
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(8);
    column_->insertWidget(at++, box);
    if (!footer.isEmpty()) column_->insertWidget(at++, footnote(footer));
    return rows;
}

}  // namespace ToolViews
