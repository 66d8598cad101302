#pragma once
#include <QString>
#include <QWidget>

// A tool's one-line status in its panel row: plain text only, on at most two
// lines. A status may come with a brief form, shown where the whole text does
// not fit (the narrow panel) while the whole text shows where there is room
// (the main window). A text that still needs more lines is cut in the middle
// with an ellipsis, so that both its beginning and its end stay readable.
// Whenever less than the whole text shows, the whole text is the tooltip.
class StatusLabel : public QWidget {
    Q_OBJECT
public:
    explicit StatusLabel(QWidget* parent = nullptr);

    void setPlainText(const QString& text, const QString& brief = {});
    QString plainText() const { return text_; }
    QString briefText() const { return brief_; }
    // What is on screen at the current size (the text, its brief form, or a cut form).
    QString shownText() const { return shownText(width(), visibleLines()); }
    QString shownText(int width, int lines = maxLines) const;

    static constexpr int maxLines = 2;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int linesFor(const QString& text, int width) const;
    // The whole text where it fits `width`, else the brief form if there is one.
    const QString& wholeTextFor(int width, int lines) const;
    QString cut(const QString& text, int width, int lines) const;
    void updateToolTip();
    int naturalWidth() const;
    // The lines the label's height holds: a layout may give it fewer than maxLines.
    int visibleLines() const;
    QString text_;
    QString brief_;
};
