/*
 * Builds the floating shelf panel on its first show, then only hides and shows that same window
 * again, so a size the user gives it survives. Each show places the panel through
 * ShelfPresentation::placePanel, using every screen and the pointer. It then polls the frame size
 * for about a second and places the panel again if the window manager adds its frame late. A focus
 * hook lowers the panel beneath the program's other windows and lifts it back otherwise. Callbacks
 * given to the view and to the share menu check, through a weak pointer, that the controller's
 * shared flag still exists.
 */
#include "ShelfTool/UI/ShelfWindowController.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "PellomarCore/UI/SecondaryWindows.h"
#include "PellomarCore/UI/UiText.h"
#include "ShelfTool/Core/ShelfPresentation.h"
#include "ShelfTool/UI/ShelfRow.h"
#include "ShelfTool/UI/ShelfView.h"

namespace {
// Copies Qt's integer rectangle into the presentation's double one, field for field.
ShelfPresentation::Rect rectOf(const QRect& r) {
    return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

// Pairs the screen's full geometry with its available geometry, which leaves out the areas
// reserved by taskbars and panels; placement keeps the panel inside the latter.
ShelfPresentation::Screen screenOf(const QScreen& s) {
    return {rectOf(s.geometry()), rectOf(s.availableGeometry())};
}
}  // namespace

ShelfWindowController::ShelfWindowController(ShelfStore& store, Scheduler& scheduler, ProgramWindows* windows,
                                             FolderWatcher* folders)
    : store_(store), scheduler_(scheduler), windows_(windows), folders_(folders) {}

ShelfWindowController::~ShelfWindowController() {
    *alive_ = false;
}

// False before the first show, since the panel is only made then.
bool ShelfWindowController::isShown() const {
    return panel_ && panel_->isVisible();
}

void ShelfWindowController::toggle() {
    if (isShown()) {
        panel_->hide();
    } else {
        show();
    }
}

void ShelfWindowController::makePanel() {
    // No parent, so the panel is a top-level utility window owned by the unique_ptr; it starts
    // above other windows.
    panel_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    panel_->setObjectName(QStringLiteral("ShelfPanel"));
    panel_->setWindowTitle(uiText(ShelfText::localized("Shelf")));
    // Only the first size: later shows reuse this widget, so a size the user chose stays.
    panel_->resize(300, 380);
    panel_->setMinimumSize(240, 200);
    SecondaryWindows::showOnEveryWorkspace(*panel_, windows_);
    SecondaryWindows::keepOutOfTaskbars(*panel_, windows_);
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The view's callbacks hold only this weak copy; once the controller is destroyed, lock()
    // gives null and they do nothing.
    std::weak_ptr<bool> alive = alive_;
    view_ = new ShelfView(
        store_, scheduler_,
        [this, alive] {
            if (alive.lock() && panel_) panel_->hide();
        },
        [this, alive](const std::vector<ShelfItem>& items) { return alive.lock() ? share(items) : 0; });
    view_->watchFolders(folders_);
    layout->addWidget(view_);
    // The panel is the connection's context object, so the connection ends when the panel is
    // destroyed and never calls into a freed controller.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, panel_.get(), [this](QWindow* focus) { followFocus(focus); });
}

void ShelfWindowController::followFocus(QWindow* focus) {
    // Until the panel is on the screen, the focus that moves is that of windows opened before it.
    QWindow* own = panel_->windowHandle();
    if (!isShown() || !own || !own->isExposed()) return;
    // The panel's own menus and the windows it opened are part of it.
    for (QWindow* w = focus; w; w = w->transientParent()) {
        // Walking transient parents counts a menu or dialog opened from the panel as the panel
        // itself, so focusing it keeps the panel above.
        if (w == own) return keepAbove(true);
    }
    // A null focus means no window of the program has focus, so another program is active and the
    // panel stays above; popups and tooltips never lower it.
    const bool another = focus && focus->type() != Qt::Popup && focus->type() != Qt::ToolTip;
    keepAbove(!another);
}

void ShelfWindowController::keepAbove(bool on) {
    // Recorded even when there is no native window yet; the native flag is only touched when it
    // differs, which avoids needless calls.
    keptAbove_ = on;
    // On the native window itself: the widget's flags would hide the panel to change.
    if (QWindow* window = panel_->windowHandle(); window && window->flags().testFlag(Qt::WindowStaysOnTopHint) != on) {
        window->setFlag(Qt::WindowStaysOnTopHint, on);
    }
}

void ShelfWindowController::place(std::optional<ScreenPoint> near) {
    const QSize size = panel_->frameGeometry().size();
    // Saved before the move, so show can tell when the frame changes size afterwards.
    placedSize_ = size;
    const QPoint pointer = QCursor::pos();
    std::vector<ShelfPresentation::Screen> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens.push_back(screenOf(*s));
    std::optional<ShelfPresentation::Screen> main;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) main = screenOf(*primary);
    // When placePanel gives no origin, the panel stays where it was.
    if (const auto origin = ShelfPresentation::placePanel(size.width(), size.height(), near,
                                                          {double(pointer.x()), double(pointer.y())}, screens, main)) {
        panel_->move(int(std::lround(origin->x)), int(std::lround(origin->y)));
    }
}

void ShelfWindowController::show(std::optional<ScreenPoint> near, bool activate) {
    // The view renews the links of the files it shows as it shows them.
    if (!panel_) makePanel();
    place(near);
    // Set on every show, so a show without activation that follows an activating one still leaves
    // the focus alone.
    panel_->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    keepAbove(true);
    panel_->show();
    // The frame can change on mapping; when it does, the panel is placed again at once with the
    // real size.
    if (panel_->frameGeometry().size() != placedSize_) place(near);
    // The window manager may give the panel its frame only after it is mapped,
    // without telling: look again for a short while and place it again by the
    // same rule once the frame's size is known.
    frameChecks_ = 0;
    // Checks every 50 ms, at most 20 times (about one second), and stops after the first new
    // placement; the count is reset, so each show gets its own checks.
    frameWatch_ = scheduler_.every(std::chrono::milliseconds(50), [this, near] {
        if (panel_->frameGeometry().size() != placedSize_) {
            place(near);
            frameWatch_.reset();
        } else if (++frameChecks_ >= 20) {
            frameWatch_.reset();
        }
    });
    panel_->raise();
    if (activate) {
        panel_->activateWindow();
        // Focus goes to the view so that its keys (Delete, Escape, the arrows) work at once.
        view_->setFocus(Qt::OtherFocusReason);
    }
}

void ShelfWindowController::close() {
    // Does nothing before the panel exists.
    if (panel_) panel_->hide();
}

int ShelfWindowController::share(const std::vector<ShelfItem>& items) {
    std::vector<ShelfItem> found;
    for (const auto& item : items) {
        if (!store_.isMissing(item)) found.push_back(item);
    }
    // Three items with one missing give found = 2 and a result of 1; the menu offers only the two.
    const int missing = int(items.size() - found.size());
    // With nothing found, or before the panel exists, only the count is returned and no menu
    // opens.
    if (found.empty() || !panel_) return missing;
    auto* menu = new QMenu(panel_.get());
    menu->setObjectName(QStringLiteral("ShelfShareMenu"));
    // The menu deletes itself when closed, so repeated shares do not pile up menus under the
    // panel.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<bool> alive = alive_;
    // The found items are captured by value, so Copy uses exactly the items checked when the menu
    // opened.
    menu->addAction(uiText(ShelfText::localized("Copy")), menu, [this, alive, found] {
        if (!alive.lock()) return;
        // dragData may give nothing; release() hands the mime data to the clipboard, which owns it
        // from then on.
        if (auto data = ShelfRow::dragData(store_, found)) QGuiApplication::clipboard()->setMimeData(data.release());
    });
    // popup() does not block: the count returns while the menu is still open.
    menu->popup(QCursor::pos());
    return missing;
}
