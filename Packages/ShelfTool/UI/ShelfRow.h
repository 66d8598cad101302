#pragma once
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "ShelfTool/Core/ShelfSelection.h"
#include "ShelfTool/Core/ShelfStore.h"

class QMimeData;
class QToolButton;

// Whether a drag out of the shelf is under way: the shelf then refuses drops,
// so its items cannot be dropped back onto it. Main thread only.
namespace ShelfDrag {
bool isActive();
void setActive(bool active);
}  // namespace ShelfDrag

// One shelf item in the list: its icon, title and detail (or "Not found"),
// and, while the pointer is over it or it is selected, Share and Remove. A
// press applies the list's click rule; a move of more than 3 pixels then
// drags the items the list chooses out of the shelf, as file and web links
// and text, which other programs may copy, link or move.
//
// The row resolves its item each time it is drawn (once per drawing, for the
// icon, title, detail and the missing state together), so a parked file that
// goes away or comes back shows it at the next drawing without the row being
// made again. The row draws its icon and texts itself; only the two buttons
// are widgets of their own.
class ShelfRow final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(ShelfSelection::Modifiers)> select;
        std::function<std::vector<ShelfItem>()> dragItems;
        std::function<void()> share;
        std::function<void()> remove;
    };

    ShelfRow(const ShelfStore& store, ShelfItem item, bool isSelected, Actions actions, QWidget* parent = nullptr);

    const ShelfItem& item() const { return item_; }
    // The item with the same id changed (a renewed bookmark).
    void setItem(ShelfItem item);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool buttonsShown() const;
    // What the row shows, as of its last drawing.
    QString title() const { return title_; }
    QString detail() const { return detail_; }
    bool isShownMissing() const { return missing_; }
    // Resolves the item again and takes what it shows from that; done on every drawing.
    void refresh();

    // The height of every row, for the fonts of `context`.
    static int height(const QWidget& context);
    QSize sizeHint() const override;

    // What a drag of `items` carries: resolved file links and web links in
    // order, and the texts joined by line breaks; none when nothing resolves.
    static std::unique_ptr<QMimeData> dragData(const ShelfStore& store, const std::vector<ShelfItem>& items);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshButtons();
    void placeButtons();
    void startDrag();

    const ShelfStore& store_;
    ShelfItem item_;
    Actions actions_;
    bool selected_;
    bool hovering_ = false;
    std::optional<QPointF> pressedAt_;
    QToolButton* share_;
    QToolButton* remove_;
    // What the last drawing found.
    bool missing_ = false;
    std::optional<std::filesystem::path> resolved_;
    bool drawnOnce_ = false;
    QString title_;
    QString detail_;
    QPixmap icon_;
};
