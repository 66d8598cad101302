/*
 * The shelf window's content: a stacked layout holding a scrolling list page, with a footer for
 * the count, Share all and Clear, and an empty page. Rows exist only for items in and near the
 * visible part of the list. They are kept by item id in rows_, and placeRows reuses or replaces
 * them after every store change, scroll or list resize. Selection lives in selection_ and is
 * pushed into the rows. Drops from other programs, Ctrl+V and keys feed the store. While shown,
 * the view watches the folders of its rows' files, and after a change it renews their bookmarks
 * and redraws the rows.
 */
#include "ShelfTool/UI/ShelfView.h"

#include <QAccessible>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <algorithm>

#include "PellomarCore/Ports/DropPayloadReader.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "ShelfTool/Core/RtfText.h"
#include "ShelfTool/Core/ShelfPresentation.h"
#include "ShelfTool/UI/ShelfRow.h"

using ShelfText::localized;

namespace {
using ToolViews::TextStyle;

// Both RTF types are accepted. drop tries them in this order and uses the first one present.
const QStringList& rtfTypes() {
    static const QStringList types{QStringLiteral("text/rtf"), QStringLiteral("application/rtf")};
    return types;
}

// Checked on drag enter. A null payload is refused; links, text or either RTF type are enough.
bool offersSomething(const QMimeData* data) {
    if (!data) return false;
    if (data->hasUrls() || data->hasText()) return true;
    return std::any_of(rtfTypes().begin(), rtfTypes().end(), [&](const QString& type) { return data->hasFormat(type); });
}

// Drops from other programs only: the program's own drags (the shelf's rows
// above all) are never taken back.
bool isForeign(const QDropEvent& event) {
    // Qt gives a drag started in this program a non-null source. ShelfDrag::isActive also refuses
    // while a row's drag out of the shelf is under way.
    return event.source() == nullptr && !ShelfDrag::isActive();
}
}  // namespace

// The list page is added first and the empty page second; itemsChanged picks them by these indexes
// 0 and 1.
ShelfView::ShelfView(ShelfStore& store, Scheduler& scheduler, Close close, ShareItems shareItems, QWidget* parent)
    : QWidget(parent), store_(store), scheduler_(scheduler), close_(std::move(close)), shareItems_(std::move(shareItems)) {
    setObjectName(QStringLiteral("ShelfView"));
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(uiText(localized("Shelf")));
    rowHeight_ = ShelfRow::height(*this);
    pages_ = new QStackedLayout(this);
    pages_->addWidget(makeListPage());
    pages_->addWidget(makeEmptyPage());

    // Connected before the load starts, so the change that ends the load reaches the view.
    changes_ = store_.changed.connect([this] { itemsChanged(); });
    // A large shelf is read in the background: the view shows that it loads until `changed` tells it is in.
    store_.loadInBackground();
    // Sets up the first state. Until the store is loaded, items() is empty and the footer reads
    // "Loading…".
    itemsChanged();
}

ShelfView::~ShelfView() {
    // An empty set with no call stops the watcher calling into a destroyed view.
    if (folders_) folders_->watch({}, {});
}

QWidget* ShelfView::makeListPage() {
    auto* listPage = new QWidget;
    auto* column = new QVBoxLayout(listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // NoFocus keeps key focus on the view, so arrows reach handleKey instead of scrolling the
    // area.
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("ShelfList"));
    list_->setAutoFillBackground(false);
    // A resize of the list re-places the rows through eventFilter.
    list_->installEventFilter(this);
    scroll_->setWidget(list_);
    // Scrolling changes which rows are near the view, so placeRows makes and drops rows.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRows(); });
    column->addWidget(scroll_, 1);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    column->addLayout(makeFooter());
    return listPage;
}

QLayout* ShelfView::makeFooter() {
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    footer->setSpacing(8);
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("count"));
    count_->setTextFormat(Qt::PlainText);
    count_->setWordWrap(true);
    ToolViews::setTextStyle(*count_, TextStyle::footnote);
    footer->addWidget(count_, 1);
    auto* shareAll = shareAll_ = new QPushButton(uiText(localized("Share all")));
    shareAll->setObjectName(QStringLiteral("shareAll"));
    auto* clear = clear_ = new QPushButton(uiText(localized("Clear shelf")));
    clear->setObjectName(QStringLiteral("clear"));
    clear->setToolTip(uiText(localized("Removes everything from the shelf. Your files stay where they are.")));
    for (auto* button : {shareAll, clear}) {
        ToolViews::setTextStyle(*button, TextStyle::footnote);
        button->setFocusPolicy(Qt::NoFocus);
        footer->addWidget(button);
    }
    // Shares every item in the store, not only the rows that currently exist.
    connect(shareAll, &QPushButton::clicked, this, [this] { share(store_.items()); });
    // Goes through removeIds, so the selection loses the removed ids too.
    connect(clear, &QPushButton::clicked, this, [this] {
        std::set<std::string> ids;
        for (const auto& item : store_.items()) ids.insert(item.id);
        removeIds(ids);
    });
    return footer;
}

QWidget* ShelfView::makeEmptyPage() {
    auto* emptyPage = new QWidget;
    auto* empty = new QVBoxLayout(emptyPage);
    empty->setContentsMargins(24, 24, 24, 24);
    empty->setSpacing(8);
    empty->addStretch(1);
    auto* tray = new QLabel;
    tray->setPixmap(Symbols::pixmap(QStringLiteral("tray"), QSize(40, 40), BrandColors::teal(), devicePixelRatioF()));
    tray->setAlignment(Qt::AlignCenter);
    empty->addWidget(tray);
    auto* headline = ToolViews::plainLabel(uiText(localized("The shelf is empty")), TextStyle::headline, true);
    headline->setAlignment(Qt::AlignCenter);
    empty->addWidget(headline);
    auto* hint = ToolViews::footnote(
        uiText(localized("Drag files, folders, text or links here to park them. Your files are not copied.")));
    hint->setAlignment(Qt::AlignCenter);
    empty->addWidget(hint);
    empty->addStretch(1);
    return emptyPage;
}

// The order follows the unordered map, not the shelf's order.
QList<ShelfRow*> ShelfView::rows() const {
    QList<ShelfRow*> list;
    for (const auto& [id, row] : rows_) list.push_back(row);
    return list;
}

namespace {
// The margin around the list, the gap between rows, and how many rows beyond each edge of the view
// are kept built.
constexpr int listInset = 6;
constexpr int rowSpacing = 2;
constexpr int rowsBeyondView = 4;
}  // namespace

// The view shows no items until the store is loaded. The layout, the arrow keys and Select All
// therefore see an empty list while it loads.
const std::vector<ShelfItem>& ShelfView::items() const {
    static const std::vector<ShelfItem> none;
    return store_.isLoaded() ? store_.items() : none;
}

// For example, 3 items at a row height of 40 give 2·6 + 3·40 + 2·2 = 136 pixels. The empty page
// shows only for a loaded, empty store; while loading, the list page stays with its buttons
// disabled.
void ShelfView::itemsChanged() {
    const bool loaded = store_.isLoaded();
    const int count = int(items().size());
    rowHeight_ = ShelfRow::height(*this);
    const int height = count == 0 ? 0 : 2 * listInset + count * rowHeight_ + (count - 1) * rowSpacing;
    list_->setMinimumHeight(height);
    const QSize viewport = scroll_->viewport()->size();
    list_->resize(viewport.width(), std::max(viewport.height(), height));
    placeRows();
    pages_->setCurrentIndex(count == 0 && loaded ? 1 : 0);
    shareAll_->setEnabled(loaded);
    clear_->setEnabled(loaded);
    refreshFooter();
}

// Builds rows only for a window of items. With a step of 42, a scroll value of 420 and a 300-pixel
// viewport, first = 414/42 − 4 = 5 and last = 714/42 + 1 + 4 = 22, both clamped to the count. Near
// the top, the integer division truncates toward zero and the clamp keeps first at 0.
void ShelfView::placeRows() {
    const auto& items = this->items();
    const int count = int(items.size());
    const int step = rowHeight_ + rowSpacing;
    const int top = scroll_->verticalScrollBar()->value();
    const int bottom = top + scroll_->viewport()->height();
    const int first = std::clamp((top - listInset) / step - rowsBeyondView, 0, count);
    const int last = std::clamp((bottom - listInset) / step + 1 + rowsBeyondView, first, count);

    // Rows still inside the window move to kept. Every row left in rows_ after this is out of the
    // window.
    std::unordered_map<std::string, ShelfRow*> kept;
    for (int i = first; i < last; ++i) {
        const auto& item = items[std::size_t(i)];
        if (const auto it = rows_.find(item.id); it != rows_.end()) {
            kept.emplace(item.id, it->second);
            rows_.erase(it);
        }
    }
    for (const auto& [id, row] : rows_) {
        // A row may be in its own click handler: it leaves now and is deleted later.
        row->hide();
        row->deleteLater();
    }
    rows_ = std::move(kept);
    // Whether the window of indexes moved, which decides whether the shown bookmarks are renewed.
    const bool rowsCame = shownFrom_ != std::size_t(first) || shownTo_ != std::size_t(last);
    shownFrom_ = std::size_t(first);
    shownTo_ = std::size_t(last);
    for (int i = first; i < last; ++i) {
        const auto& item = items[std::size_t(i)];
        // An id not yet present gets a null entry here, which makeRow then fills.
        ShelfRow*& row = rows_[item.id];
        if (row) {
            row->setItem(item);
        } else {
            row = makeRow(item);
        }
        // The position comes from the index, so rows follow their items after inserts and removals
        // above them.
        row->setGeometry(listInset, listInset + i * step, std::max(0, list_->width() - 2 * listInset), rowHeight_);
        row->show();
    }
    // Bookmarks of the new window are renewed on a later turn of the loop, and only while the view
    // is shown.
    if (rowsCame && isVisible()) linkRenewal_ = scheduler_.after(std::chrono::milliseconds(0), [this] { renewShownLinks(); });
    followFolders();
}

// The callbacks capture the id, not the item, so each one finds the current item when it runs.
// Share does nothing once the item has been removed.
ShelfRow* ShelfView::makeRow(const ShelfItem& item) {
    const auto id = item.id;
    return new ShelfRow(store_, item, selection_.contains(id),
                        {.select = [this, id](ShelfSelection::Modifiers m) { select(id, m); },
                         .dragItems = [this, id] { return selection_.dragItems(store_.items(), id); },
                         .share =
                             [this, id] {
                                 const auto& items = store_.items();
                                 const auto it =
                                     std::find_if(items.begin(), items.end(), [&](const ShelfItem& i) { return i.id == id; });
                                 if (it != items.end()) share({*it});
                             },
                         .remove = [this, id] { removeIds({id}); }},
                        list_);
}

// Accepting the override makes Qt deliver the key as a key press, which handleKey then handles.
bool ShelfView::event(QEvent* event) {
    // Ctrl+V and Ctrl+A are the shelf's own while it has the focus, not the
    // program's Paste and Select All, which act on text fields.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_V || key->key() == Qt::Key_A) && key->modifiers().testFlag(Qt::ControlModifier)) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool ShelfView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::Resize) placeRows();
    return QWidget::eventFilter(watched, event);
}

// Only rows that exist are updated; a row made later takes its state from selection_ in makeRow.
void ShelfView::refreshSelection() {
    for (const auto& [id, row] : rows_) row->setSelected(selection_.contains(id));
}

// While a note is set, it replaces the count and is marked as a warning.
void ShelfView::refreshFooter() {
    if (note_.isEmpty()) {
        count_->setText(store_.isLoaded() ? QString::fromStdString(ShelfText::count(static_cast<long long>(items().size())))
                                          : uiText(localized("Loading…")));
        ToolViews::markAsSecondary(*count_);
    } else {
        count_->setText(note_);
        ToolViews::markAsWarning(*count_);
    }
}

// Takes the focus, so the keys that follow the click reach handleKey.
void ShelfView::select(const std::string& id, ShelfSelection::Modifiers modifiers) {
    setFocus(Qt::MouseFocusReason);
    selection_.click(store_.items(), id, modifiers);
    refreshSelection();
}

void ShelfView::removeIds(std::set<std::string> ids) {
    store_.remove(ids);
    selection_.deselect(ids);
    refreshSelection();
}

// shareItems_ returns how many items were not found; nothing is shown when that is below 1. Each
// note is announced to accessibility. After 5 seconds the timer clears the note only if it is
// still the same message, so an older timer cannot clear a newer note.
void ShelfView::share(const std::vector<ShelfItem>& items) {
    const int missing = shareItems_(items);
    if (missing < 1) return;
    const QString message =
        missing == int(items.size())
            ? uiText(localized("Nothing to share: not found."))
            : QString::fromStdString(ShelfText::fillNumber(ShelfText::localized("%lld not found, skipped."), missing));
    note_ = message;
    refreshFooter();
    QAccessibleEvent announcement(count_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announcement);
    noteTimer_ = scheduler_.after(std::chrono::seconds(5), [this, message] {
        if (note_ != message) return;
        note_.clear();
        refreshFooter();
    });
}

// Kinds other than link and text are not parked.
void ShelfView::addText(const QString& value) {
    const auto parked = ShelfPresentation::classify(value.toStdString());
    using Kind = ShelfPresentation::ParkedText::Kind;
    if (parked.kind == Kind::link) store_.addLink(parked.value);
    if (parked.kind == Kind::text) store_.addText(parked.value);
}

// Returns false only during the shelf's own drag, and true even when nothing was added. Files and
// links come first, then plain text, then the first RTF type present. The loop stops at that type
// even when it yields no text.
bool ShelfView::drop(const QMimeData& data) {
    if (ShelfDrag::isActive()) return false;
    // Any program can drop: only checked paths and well-formed links get through.
    const DropPayload payload = DropPayloadReader::read(data);
    if (!payload.filePaths.empty() || !payload.urls.empty()) {
        // Each file and link as if dropped alone, but as one change of the shelf.
        store_.addEach({payload.filePaths.begin(), payload.filePaths.end()}, payload.urls);
    } else if (!payload.text.empty()) {
        addText(QString::fromStdString(payload.text));
    } else {
        for (const QString& type : rtfTypes()) {
            if (!data.hasFormat(type)) continue;
            const QByteArray rtf = data.data(type);
            if (const auto text = RtfText::plain(std::string_view(rtf.constData(), std::size_t(rtf.size())))) {
                addText(QString::fromStdString(*text));
            }
            break;
        }
    }
    return true;
}

// Up and Down return whether the selection moved, so an unhandled arrow goes on to QWidget. Ctrl+V
// reads the clipboard with the same reader as drops.
bool ShelfView::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    switch (key) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            removeIds(selection_.ids());
            return true;
        case Qt::Key_Escape:
            close_();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const bool handled = selection_.move(items(), key == Qt::Key_Up ? -1 : 1);
            refreshSelection();
            return handled;
        }
        case Qt::Key_V:
            if (!command) return false;
            if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) store_.add(DropPayloadReader::read(*data));
            return true;
        case Qt::Key_A:
            if (!command) return false;
            selection_.selectAll(items());
            refreshSelection();
            return true;
        default:
            return false;
    }
}

void ShelfView::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event->key(), event->modifiers())) {
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

// Repaints only when the state changes.
void ShelfView::setTargeted(bool targeted) {
    if (targeted_ == targeted) return;
    targeted_ = targeted;
    update();
}

// Own drags and payloads with nothing to park are ignored. An accepted drag is offered as a copy
// and lights the view.
void ShelfView::dragEnterEvent(QDragEnterEvent* event) {
    if (!isForeign(*event) || !offersSomething(event->mimeData())) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setTargeted(true);
}

// The payload was checked on enter; here only the source is checked again.
void ShelfView::dragMoveEvent(QDragMoveEvent* event) {
    if (!isForeign(*event)) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ShelfView::dragLeaveEvent(QDragLeaveEvent*) {
    setTargeted(false);
}

// The highlight ends first, so it also goes away for an ignored drop.
void ShelfView::dropEvent(QDropEvent* event) {
    setTargeted(false);
    if (!isForeign(*event) || !event->mimeData()) return event->ignore();
    // Always a copy: a source told "moved" could delete what was dragged.
    event->setDropAction(Qt::CopyAction);
    if (drop(*event->mimeData())) event->accept();
}

// Draws only while a drag is over the view: a light teal fill and a 2-pixel border, inset by 4
// pixels with rounded corners of 8.
void ShelfView::paintEvent(QPaintEvent*) {
    if (!targeted_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = BrandColors::teal();
    fill.setAlphaF(0.12f);
    painter.fillRect(rect(), fill);
    QPainterPath border;
    border.addRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 8, 8);
    painter.strokePath(border, QPen(BrandColors::teal(), 2));
}

// Each showing takes the focus, renews the shown bookmarks and starts watching the rows' folders.
void ShelfView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    renewShownLinks();
    followFolders();
}

// Not visible now, so followFolders builds an empty set and stops the watch.
void ShelfView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followFolders();
}

// The old watcher is released with an empty set. Clearing watched_ makes followFolders install the
// new one even when the folders are the same.
void ShelfView::watchFolders(FolderWatcher* folders) {
    if (folders_) folders_->watch({}, {});
    watched_.clear();
    folders_ = folders;
    followFolders();
}

// Watches the parent folders of the files that the existing rows resolve to, and only while the
// view is shown. An unchanged set keeps the current watch.
void ShelfView::followFolders() {
    if (!folders_) return;
    std::set<std::filesystem::path> folders;
    if (isVisible()) {
        for (const auto& [id, row] : rows_) {
            if (const auto path = store_.resolvedPath(row->item())) folders.insert(path->parent_path());
        }
    }
    if (folders == watched_) return;
    watched_ = folders;
    folderChange_.reset();
    folders_->watch(watched_, [this] {
        // A burst of changes (a folder being filled) is looked at once.
        if (!folderChange_.isActive())
            folderChange_ = scheduler_.after(std::chrono::milliseconds(100), [this] { foldersChanged(); });
    });
}

// Renews the bookmarks in the window of indexes from shownFrom_ up to shownTo_, which placeRows
// last set.
void ShelfView::renewShownLinks() {
    linkRenewal_.reset();
    store_.refreshBookmarks(shownFrom_, shownTo_);
}

// Bookmarks are renewed before the rows refresh, so the rows resolve through the renewed links.
// The watch follows afterwards, because files may now sit in other folders.
void ShelfView::foldersChanged() {
    // The rows' files moved (the folders watched are theirs); the rows show what they find now.
    renewShownLinks();
    for (const auto& [id, row] : rows_) {
        row->refresh();
        row->update();
    }
    followFolders();
}
