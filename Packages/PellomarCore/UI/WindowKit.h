#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PellomarCore/Core/MainSelection.h"
#include "PellomarCore/Core/ToolCategory.h"
#include "PellomarCore/UI/ToolViews.h"

class QPainter;
class QScrollArea;
class QVBoxLayout;

// The pieces only the shell's windows use: named colours, symbol badges,
// tiles, column buttons, numbered steps, a flowing grid, and the placement of
// a window on its screen. Text styles, labels and cards come from ToolViews.
namespace WindowKit {

// The named colours the views use.
namespace Colors {
QColor blue();
QColor purple();
QColor gray();
QColor orange();
QColor green();
QColor tertiary(const QPalette& palette);
}  // namespace Colors
// The tint of a tool category: blue for Finder, teal for Files, orange for System.
QColor categoryTint(ToolCategory category);

// A thin line between columns or rows.
QFrame* divider(Qt::Orientation orientation);

// Draws a symbol in white on a rounded square of `tint`, with a soft shadow.
void paintIconBadge(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint);
// A symbol on a tinted rounded square, `size` points wide.
class IconBadge final : public QWidget {
public:
    IconBadge(QString symbol, QColor tint, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    QColor tint_;
};

// A large clickable symbol with a name under it and an optional badge mark.
class Tile final : public QAbstractButton {
public:
    static constexpr int plateWidth = 92;
    static constexpr int plateHeight = 84;
    static constexpr int titleWidth = 116;
    // The width of the title's widest word in `font`.
    int widestWord(const QFont& font) const;

    Tile(QString symbol, QColor tint, const QString& title, std::optional<TileBadge> badge, bool selected);
    bool isSelected() const { return selected_; }
    std::optional<TileBadge> badge() const { return badge_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QRect titleRect() const;
    QString symbol_;
    QColor tint_;
    std::optional<TileBadge> badge_;
    bool selected_;
    bool hovering_ = false;
};

// A large button of the main window's action column: a badge over a title.
class ColumnButton final : public QAbstractButton {
public:
    ColumnButton(const QString& title, QString symbol, QColor tint);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    QColor tint_;
    bool hovering_ = false;
};

// Numbered steps ("1.", "2.", ...), each wrapping onto more lines as needed.
QWidget* steps(const std::vector<std::string>& steps, ToolViews::TextStyle style);

// Lays items out in rows of columns between `minColumn` and `maxColumn` wide.
class FlowGrid final : public QLayout {
public:
    FlowGrid(int minColumn, int maxColumn, int columnSpacing, int rowSpacing, QWidget* parent = nullptr);
    ~FlowGrid() override;
    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int place(const QRect& rect, bool apply) const;
    std::vector<QLayoutItem*> items_;
    int minColumn_, maxColumn_, columnSpacing_, rowSpacing_;
};

// A frameless vertical scroll area around `content`, which takes its width.
QScrollArea* scrollArea(QWidget* content);
// Fills `rect` with a rounded rectangle of the text colour at `alpha`: the light panels behind texts.
void fillRounded(QPainter& painter, const QRectF& rect, const QPalette& palette, float alpha, qreal radius);
// Runs `refresh` once after the current event, however often it is asked for
// meanwhile, so that a click that changed a model never destroys its own button.
class DeferredRefresh {
public:
    DeferredRefresh(QObject* context, std::function<void()> refresh) : context_(context), refresh_(std::move(refresh)) {}
    void request();

private:
    QObject* context_;
    std::function<void()> refresh_;
    bool pending_ = false;
};
// The text a request carries as its object; none when it carries anything else.
std::optional<std::string> textObject(const std::any& object);
// Shows a window, restored if it was minimized, and brings it to the front.
void bringToFront(QWidget& window);

// Sizes a window to `wanted` (and its least size to `minimum`, or fixes its
// size), cut down to what the screen's free area holds, and centres it there.
void placeOnScreen(QWidget& window, QSize wanted, QSize minimum = {}, bool fixed = false);
}  // namespace WindowKit
