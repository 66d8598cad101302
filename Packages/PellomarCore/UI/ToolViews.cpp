#include "PellomarCore/UI/ToolViews.h"

#include <QAccessible>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "PellomarCore/UI/ShortcutRecorder.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/SwitchButton.h"
#include "PellomarCore/UI/Views.h"

namespace ToolViews {
namespace {
// The rounded, lightly filled background of a form section.
class SectionBox final : public QFrame {
public:
    SectionBox() { setObjectName(QStringLiteral("section")); }

protected:
    void paintEvent(QPaintEvent*) override { paintRoundedFill(*this); }
};
}  // namespace

QColor warningColour() {
    return QColor::fromRgb(230, 126, 0);
}

QColor secondaryColour(const QPalette& palette) {
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.6f);
    return colour;
}

void markAsSecondary(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, secondaryColour(palette));
    widget.setPalette(palette);
}

void paintRoundedFill(QWidget& widget) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = widget.palette().color(QPalette::WindowText);
    fill.setAlphaF(0.05f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(widget.rect()), 8, 8);
}

void markAsWarning(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, warningColour());
    palette.setColor(QPalette::Text, warningColour());
    widget.setPalette(palette);
}

ViewPtr makeStatus(std::function<StatusLine()> compute, Signal<>& changed) {
    auto label = std::make_unique<StatusLabel>();
    label->setObjectName(QStringLiteral("statusText"));
    // A warning is drawn in a role of its own, which the panel's colouring of
    // its status lines (window text) leaves alone.
    QPalette palette = label->palette();
    palette.setColor(QPalette::BrightText, warningColour());
    label->setPalette(palette);
    auto refresh = [l = label.get(), compute = std::move(compute)] {
        const StatusLine line = compute();
        l->setPlainText(line.text);
        l->setAccessibleName(line.text);
        l->setForegroundRole(line.isWarning ? QPalette::BrightText : QPalette::WindowText);
        l->update();
        if (line.announce) {
            QAccessibleEvent event(l, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        }
    };
    refresh();
    keepWithWidget(*label, changed.connect(refresh));
    return makeView(std::move(label));
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

QLabel* footnote(const QString& text) {
    QLabel* label = plainLabel(text);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    markAsSecondary(*label);
    return label;
}

QAbstractButton* makeSwitch(const QString& label, bool compact) {
    auto* button = new SwitchButton(compact ? SwitchButton::Size::small : SwitchButton::Size::regular);
    if (!compact) button->setText(label);
    button->setAccessibleName(label);
    if (compact) button->setToolTip(label);
    return button;
}

QAbstractButton* makeSmallButton(const QString& title, std::function<void()> action) {
    auto* button = new QPushButton(title);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    button->setFont(font);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

QHBoxLayout* shortcutRow(const QString& label, std::function<std::optional<Shortcut>()> get,
                         std::function<void(const std::optional<Shortcut>&)> set, GlobalHotKey& hotKey,
                         const KeyboardLayout* layout) {
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(label), 1);
    if (layout) {
        auto* recorder =
            new ShortcutRecorder(ShortcutRecorder::Binding{std::move(get), std::move(set)}, hotKey.isTaken(), *layout);
        keepWithWidget(*recorder, hotKey.isTakenChanged.connect([recorder](bool taken) { recorder->setTaken(taken); }));
        row->addWidget(recorder);
    } else {
        const std::optional<Shortcut> shortcut = get ? get() : std::nullopt;
        row->addWidget(plainLabel(shortcut ? QString::fromStdString(shortcut->text(nullptr)) : QString()));
    }
    return row;
}

FormView::FormView(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(20, 20, 20, 20);
    column_->setSpacing(6);
    column_->addStretch(1);
}

QVBoxLayout* FormView::addSection(const QString& header, const QString& footer) {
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
