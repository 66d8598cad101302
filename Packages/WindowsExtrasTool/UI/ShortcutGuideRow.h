#pragma once
#include <QMargins>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <array>
#include <map>

// One line of the shortcut guide: the action, wrapping within its column, then
// the Windows keys and the Linux keys in two columns of a fixed width, so that
// the keys line up under their section's headings. Every text starts at the top
// of its column; the row is as tall as its tallest column. A section heading
// is the same line with its three texts in a heavier weight.
//
// The row lays out and paints its texts itself, keeping each text's lines for
// the width it last had and its height for each width it was asked about: the
// list asks every shown row again on each keystroke in the search field, and
// the texts never change. Font and style changes drop what it kept;
// the colours are read from the palette at each paint, so they follow it.
class ShortcutGuideRow final : public QWidget {
public:
    enum class Kind {
        // Normal action text, the Windows keys in the secondary colour, the Linux keys a little heavier.
        shortcut,
        // All three texts in the heading weight and the text colour.
        heading,
    };
    ShortcutGuideRow(Kind kind, const QString& action, const QString& windows, const QString& desktop, QWidget* parent = nullptr);

    static constexpr int keysColumnWidth = 130;
    static constexpr int spacing = 8;

    // The room of each text, in the row's coordinates, for the row's current
    // width and height: the action, the Windows keys, the Linux keys.
    std::array<QRect, 3> columnRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Column {
        QTextLayout layout;     // holds the text
        int laidOutWidth = -1;  // -1: its lines must be laid out again
        int height = 0;
        bool overflows = false;  // a word wider than the column: painted clipped
    };
    QMargins margins() const;
    QFont columnFont(int column) const;
    int actionWidth(int rowWidth) const;
    // Lays the column's text out in lines of `width` unless it already is; its height.
    int layOut(int column, int width) const;
    void forgetLayout();

    Kind kind_;
    mutable std::array<Column, 3> columns_;
    mutable std::map<int, int> heights_;  // row width -> row height
    mutable QSize hint_;
    mutable QSize minimumHint_;
};
