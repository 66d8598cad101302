#pragma once
#include <QWidget>
#include <functional>
#include <string>
#include <unordered_map>

#include "PellomarCore/Core/Scheduler.h"
#include "PellomarCore/Core/Signal.h"
#include "ShelfTool/Core/FolderWatcher.h"
#include "ShelfTool/Core/ShelfSelection.h"
#include "ShelfTool/Core/ShelfStore.h"

class QLabel;
class QLayout;
class QMimeData;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class ShelfRow;

// The content of the shelf panel: the list of items with its selection and
// keys, the drop target, and a footer with the count (or a short note) and
// the buttons "Share all" and "Clear shelf"; an empty state when there is
// nothing on the shelf. Every change goes through the store.
//
// Keys: Delete and Backspace remove the selection, Escape hides the panel,
// Up and Down move the selection, Ctrl+V parks what the clipboard holds,
// Ctrl+A selects everything.
//
// The list makes row widgets only for the items in view (and a few beyond),
// so a shelf of thousands of items opens and changes quickly: a change of the
// store keeps the rows of the items that stay, moves them, makes rows for
// items that came into view and drops those of items that left it.
class ShelfView final : public QWidget {
    Q_OBJECT

public:
    using Close = std::function<void()>;
    // Shares the items; gives how many were not found.
    using ShareItems = std::function<int(const std::vector<ShelfItem>&)>;

    ShelfView(ShelfStore& store, Scheduler& scheduler, Close close, ShareItems shareItems, QWidget* parent = nullptr);
    ~ShelfView() override;

    const ShelfSelection& selection() const { return selection_; }
    const QString& note() const { return note_; }
    bool isTargeted() const { return targeted_; }

    void select(const std::string& id, ShelfSelection::Modifiers modifiers);
    void share(const std::vector<ShelfItem>& items);
    // Parks what a drop or the clipboard holds; false when the shelf's own drag is under way.
    bool drop(const QMimeData& data);
    void addText(const QString& text);
    // The key's action; false when the key is not the shelf's.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    // The rows made now: those of the items in view.
    QList<ShelfRow*> rows() const;
    // While the view is shown, `folders` watches the folders of the files in
    // its rows: a file renamed or moved beside them shows the change at once.
    void watchFolders(FolderWatcher* folders);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list of rows over its footer, the footer ("Share all", "Clear shelf"), and the empty state.
    QWidget* makeListPage();
    QLayout* makeFooter();
    QWidget* makeEmptyPage();
    // The store's items once they are read; none while the store reads them in the background.
    const std::vector<ShelfItem>& items() const;
    void itemsChanged();
    void placeRows();
    ShelfRow* makeRow(const ShelfItem& item);
    void refreshSelection();
    void refreshFooter();
    void setTargeted(bool targeted);
    void removeIds(std::set<std::string> ids);  // a copy: the selection itself may be given
    // Watches the folders of the rows' files, or nothing while hidden.
    void followFolders();
    void foldersChanged();
    // Renews the links of the rows' files that moved, so that they are found
    // there from now on (and after a restart). Only the rows': the items out
    // of view are renewed as they come into view, so an open of a large shelf
    // looks at a screenful of files, not at every one.
    void renewShownLinks();

    ShelfStore& store_;
    Scheduler& scheduler_;
    Close close_;
    ShareItems shareItems_;
    ShelfSelection selection_;
    QString note_;
    bool targeted_ = false;
    Scheduler::Timer noteTimer_;
    QStackedLayout* pages_;
    QScrollArea* scroll_;
    QWidget* list_;                                    // holds the rows, as tall as all of them together
    std::unordered_map<std::string, ShelfRow*> rows_;  // by item id
    std::size_t shownFrom_ = 0, shownTo_ = 0;          // the items that have rows: [from, to)
    int rowHeight_ = 0;
    QLabel* count_;
    QPushButton* shareAll_;
    QPushButton* clear_;
    Subscription changes_;
    FolderWatcher* folders_ = nullptr;
    std::set<std::filesystem::path> watched_;
    Scheduler::Timer folderChange_;
    Scheduler::Timer linkRenewal_;  // the rows come into view by a scroll: their links, once the scroll is drawn
};
