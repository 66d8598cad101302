#pragma once
#include <QString>
#include <QWidget>

// A tool's one-line status in its panel row: plain text only, on at most two
// lines, cut in the middle with an ellipsis when it needs more, so that both
// its beginning and its end stay readable.
class StatusLabel : public QWidget {
    Q_OBJECT
public:
    explicit StatusLabel(QWidget* parent = nullptr);

    void setPlainText(const QString& text);
    QString plainText() const { return text_; }
    // What is on screen at the current size (the text, or its cut form).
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

private:
    int linesFor(const QString& text, int width) const;
    int naturalWidth() const;
    // The lines the label's height holds: a layout may give it fewer than maxLines.
    int visibleLines() const;
    QString text_;
};
