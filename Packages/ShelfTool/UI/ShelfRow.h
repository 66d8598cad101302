#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ShelfTool/Core/ShelfSelection.h"
#include "ShelfTool/Core/ShelfStore.h"

class QLabel;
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
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool buttonsShown() const;
    QString title() const;
    QString detail() const;

    // What a drag of `items` carries: resolved file links and web links in
    // order, and the texts joined by line breaks; none when nothing resolves.
    static std::unique_ptr<QMimeData> dragData(const ShelfStore& store, const std::vector<ShelfItem>& items);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshButtons();
    void startDrag();

    const ShelfStore& store_;
    ShelfItem item_;
    Actions actions_;
    bool selected_;
    bool hovering_ = false;
    std::optional<QPointF> pressedAt_;
    QToolButton* share_;
    QToolButton* remove_;
};
