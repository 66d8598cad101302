#pragma once
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "PellomarCore/Ports/TrayGlyphColour.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/WindowKit.h"

// The contrast of the texts a window draws, measured on its picture as a
// person sees it, whatever colour the code meant to give them.
namespace TextContrast {

// The contrast of what is drawn in `area` of `picture`: its most common colour
// (the background) against the colour that stands out most from it (the
// text's, where antialiasing leaves a stem whole).
inline double drawnContrast(const QImage& picture, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) std::tie(background, most) = std::make_pair(colour, count);
    }
    double best = 1;
    for (const auto& [colour, count] : counts)
        best = std::max(best, TrayGlyphColour::contrast(QColor(colour), QColor(background)));
    return best;
}

// One text on screen: what it says, the widget that draws it, and where in the window.
struct ShownText {
    QString text;
    QWidget* widget;
    QRect area;
    // Large text (24 px, or 19 px bold) needs 3:1, other text 4.5:1.
    bool large;
};

inline bool isLarge(const QFont& font) {
    const int pixels = QFontInfo(font).pixelSize();
    return pixels >= 24 || (pixels >= 19 && font.weight() >= QFont::DemiBold);
}

// The part of `widget` that draws its text: a box's or a button's text beside
// its indicator or inside its bevel, a tile's title under its plate.
inline QRect textRect(QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    if (qobject_cast<QCheckBox*>(&button)) return button.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &button);
    if (qobject_cast<QRadioButton*>(&button))
        return button.style()->subElementRect(QStyle::SE_RadioButtonContents, &option, &button);
    if (qobject_cast<QPushButton*>(&button))
        return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    if (dynamic_cast<WindowKit::Tile*>(&button)) return button.rect().adjusted(0, WindowKit::Tile::plateHeight, 0, 0);
    return button.rect();
}

// Every text `window` shows whole now: labels, status lines, buttons, boxes
// and tiles, tabs and list entries. A text cut by the edge of a scrolled view
// is left for where it is seen whole (a sliver of it has no stems to measure),
// and so is a disabled control: its dimmed text says it cannot be used.
inline std::vector<ShownText> shownTexts(QWidget& window) {
    std::vector<ShownText> texts;
    const auto add = [&](const QString& text, QWidget* widget, const QRect& inWidget) {
        const QRect seen = widget->visibleRegion().boundingRect() & inWidget;
        if (text.trimmed().isEmpty() || seen.isEmpty() || seen.height() < inWidget.height()) return;
        const QRect area(widget->mapTo(&window, seen.topLeft()), seen.size());
        texts.push_back({text, widget, area & window.rect(), isLarge(widget->font())});
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || !widget->isEnabled()) continue;
        if (auto* status = qobject_cast<StatusLabel*>(widget)) add(status->shownText(), widget, widget->rect());
        if (auto* label = qobject_cast<QLabel*>(widget)) add(label->text(), widget, label->contentsRect());
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button->text(), widget, textRect(*button));
        // A shelf row draws its title over its detail line (a missing file's
        // warning), between the item's icon and its buttons.
        if (widget->objectName() == QLatin1String("ShelfRow")) {
            const QRect lines = widget->rect().adjusted(8 + 28 + 8, 0, -(8 + 24 + 8 + 24 + 4), 0);
            const QString name = widget->accessibleName();
            add(name.section(QStringLiteral(", "), 0, 0), widget, lines.adjusted(0, 0, 0, -lines.height() / 2));
            add(name.section(QStringLiteral(", "), 1), widget, lines.adjusted(0, lines.height() / 2, 0, 0));
        }
        if (auto* bar = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < bar->count(); ++i) add(bar->tabText(i), widget, bar->tabRect(i));
        }
        if (auto* list = qobject_cast<QListWidget*>(widget)) {
            for (int i = 0; i < list->count(); ++i)
                add(list->item(i)->text(), list->viewport(), list->visualItemRect(list->item(i)));
        }
    }
    return texts;
}

}  // namespace TextContrast
