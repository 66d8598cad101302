/*
 * Wires the shelf into the shell. It builds the store, the window controller, a global hot key and
 * a shake monitor from the shared services and the shelf's own, and fills a missing bookmark or
 * pointer service from Fallbacks. start() registers the shortcut and starts the shake watch when
 * the setting asks for it; stop() undoes both, closes the window and flushes the store. The
 * shortcut and the shake choice are kept both in fields and in the defaults, and the setters
 * update both but register with the system only while the tool runs. Changes to the store, and to
 * whether the hot key is taken, are passed on as stateChanged, which the status line redraws on.
 */
#include "ShelfTool/UI/ShelfTool.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"
#include "ShelfTool/Core/Unavailable.h"
#include "ShelfTool/UI/ShelfRow.h"

using ShelfText::localized;

namespace {
// The defaults key for the shake choice. When nothing is stored there, the constructor takes true.
const char* const opensOnShakeKey = "shelf.opensOnShake";

}  // namespace

struct ShelfTool::Fallbacks {
    NoBookmarks bookmarks;
    NoPointer pointer;
};

const Shortcut ShelfTool::defaultShortcut{
    1, Shortcut::Modifiers::control | Shortcut::Modifiers::option | Shortcut::Modifiers::command};

// Members are built in declaration order, so fallbacks_ and ownWriter_ exist before store_ takes a
// reference or pointer to them, and store_ exists before window_. When own.writer is given,
// ownWriter_ stays null and the store writes on the given worker.
ShelfTool::ShelfTool(AppServices& services, ShelfServices own, std::filesystem::path storage)
    : fallbacks_(std::make_unique<Fallbacks>()),
      notifications_(services.notifications),
      defaults_(services.standardDefaults),
      layout_(services.keyboardLayout),
      windowManager_(services.windowSystem),
      hasPointer_(own.pointer != nullptr),
      ownWriter_(own.writer ? nullptr : std::make_unique<WorkerThread>()),
      store_(std::make_unique<ShelfStore>(std::move(storage), own.bookmarks ? *own.bookmarks : fallbacks_->bookmarks,
                                          services.clock, std::nullopt, own.writer ? own.writer : ownWriter_.get(),
                                          &services.scheduler)),
      window_(std::make_unique<ShelfWindowController>(*store_, services.scheduler, services.programWindows, own.folders)),
      shortcutSetting_("shelf.shortcut", defaultShortcut, services.standardDefaults) {
    // The key only calls toggle on the window controller, so one shortcut both opens and closes
    // the shelf.
    hotKey_ = GlobalHotKey::make([this] { window_->toggle(); });
    // A shake shows the shelf at the pointer's place only while it is hidden. A shake while it is
    // shown changes nothing, so the window does not jump under the pointer.
    shakeMonitor_ = std::make_unique<ShakeMonitor>(own.pointer ? *own.pointer : fallbacks_->pointer, [this](ScreenPoint where) {
        if (!window_->isShown()) window_->show(where, false);
    });
    shortcut_ = shortcutSetting_.value();
    opensOnShake_ = defaults_.boolean(opensOnShakeKey).value_or(true);
    // watches_ is the last member, so it is destroyed first and these connections end before the
    // store and the hot key are destroyed.
    watches_.add(store_->changed.connect([this] { stateChanged.emit(); }));
    watches_.add(hotKey_->isTakenChanged.connect([this](bool) { stateChanged.emit(); }));
}

// Runs before any member is destroyed, so the key and the monitor are stopped while the window and
// store they use still exist.
ShelfTool::~ShelfTool() {
    // The key's action and the monitor's call into this tool: neither may outlive it.
    hotKey_->unregister();
    shakeMonitor_->stop();
}

std::string ShelfTool::name() const {
    return ShelfText::localized("File shelf");
}

std::string ShelfTool::summary() const {
    return ShelfText::localized("Park files, text and links on a shelf and drag them out again later.");
}

// A dot marks a shelf holding anything, whether or not its items have been loaded yet.
MenuBarIndicator ShelfTool::menuBarIndicator() const {
    return store_->isEmpty() ? MenuBarIndicator::none : MenuBarIndicator::dot;
}

std::vector<std::string> ShelfTool::helpSteps() const {
    return {ShelfText::localized(
                "Open the shelf and drag files onto it to keep them at hand. You can also drop them on the tray icon."),
            ShelfText::localized(
                "Drag a file and shake the pointer to open the shelf under it, or press the shortcut you set in Settings."),
            ShelfText::localized("Drag the files from the shelf to where they need to go. Removing something from the "
                                 "shelf never removes the file.")};
}

// Can run again on a running tool. With the shake choice off, it also stops a monitor that an
// earlier start left running.
void ShelfTool::start() {
    isRunning_ = true;
    hotKey_->registerShortcut(shortcut_);
    if (opensOnShake_) {
        shakeMonitor_->start();
    } else {
        shakeMonitor_->stop();
    }
}

// The store is flushed last, so a change made while the window closes is written as well.
void ShelfTool::stop() {
    isRunning_ = false;
    hotKey_->unregister();
    shakeMonitor_->stop();
    window_->close();
    // The program may end right after: the last change is not left to the worker.
    store_->flush();
}

// The setting is stored even while the tool is stopped; start() registers it later.
void ShelfTool::setShortcut(const std::optional<Shortcut>& shortcut) {
    shortcut_ = shortcut;
    shortcutSetting_.setValue(shortcut);
    if (isRunning_) hotKey_->registerShortcut(shortcut_);
    stateChanged.emit();
}

// The monitor follows the switch only while running. Otherwise the next start() reads
// opensOnShake_.
void ShelfTool::setOpensOnShake(bool on) {
    opensOnShake_ = on;
    // While another process holds the settings' lock, the store keeps the
    // change and writes it once the lock is free: the click never waits for it.
    defaults_.set(opensOnShakeKey, on);
    if (isRunning_) {
        if (on) {
            shakeMonitor_->start();
        } else {
            shakeMonitor_->stop();
        }
    }
    stateChanged.emit();
}

void ShelfTool::openShelf() {
    notifications_.post(ShellNotifications::pellomarHidePanel);
    window_->show();
}

// Returns false when the store refuses the payload, so the window opens only for a drop that added
// something.
bool ShelfTool::handleIconDrop(const DropPayload& drop) {
    // The shelf's own items dragged onto the icon are not taken back.
    if (ShelfDrag::isActive()) return false;
    if (!store_->add(drop)) return false;
    window_->show(std::nullopt, false);
    return true;
}

// The closure runs again at every stateChanged. A shelf that is not loaded and not empty starts
// its background load from here. An unloaded empty shelf reads "Empty" and is not loaded at all.
ViewPtr ShelfTool::makeStatus() {
    return ToolViews::makeStatus(
        [this]() -> ToolViews::StatusLine {
            // A large shelf is read off the main loop: until it is in, the line says so.
            if (!store_->isLoaded() && !store_->isEmpty()) store_->loadInBackground();
            if (!store_->isLoaded()) {
                return {store_->isEmpty() ? uiText(localized("Empty")) : uiText(localized("Loading…"))};
            }
            return {QString::fromStdString(ShelfText::countOrEmpty(static_cast<long long>(store_->items().size())))};
        },
        stateChanged);
}

ViewPtr ShelfTool::makeControl() {
    QAbstractButton* button = ToolViews::makeSmallButton(uiText(localized("Open")), [this] { openShelf(); });
    button->setObjectName(QStringLiteral("shelfOpenButton"));
    return makeView(std::unique_ptr<QAbstractButton>(button));
}

// The page's Open button shows the window directly, while the control's button goes through
// openShelf, which first hides the tray panel.
ViewPtr ShelfTool::makeMain() {
    auto page = std::make_unique<ToolViews::FormView>();
    page->setObjectName(QStringLiteral("ShelfMain"));
    QVBoxLayout* section =
        page->addSection({}, uiText(localized("Removing something from the shelf never removes the file itself.")));
    QAbstractButton* button = ToolViews::makeSmallButton(uiText(localized("Open")), [this] { window_->show(); });
    button->setObjectName(QStringLiteral("shelfOpenButton"));
    section->addLayout(ToolViews::titleRow(uiText(localized("Shelf")), adoptView(makeStatus()), button));
    return makeView(std::move(page));
}

ViewPtr ShelfTool::makeSettings() {
    return makeShelfSettings();
}

// The window manager is asked again each time the page is built, for the shortcut row.
ViewPtr ShelfTool::makeShelfSettings() {
    windowManager_.refresh();
    auto page = std::make_unique<ToolViews::FormView>();
    page->setObjectName(QStringLiteral("ShelfSettings"));
    QVBoxLayout* section = page->addSection();
    section->addLayout(ToolViews::shortcutRow(
        uiText(localized("Shortcut to open the shelf")), [this] { return shortcut_; },
        [this](const std::optional<Shortcut>& s) { setShortcut(s); }, *hotKey_, layout_, windowManager_));

    auto* shake = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(ToolViews::plainLabel(uiText(localized("Shake while dragging to open the shelf"))));
    QLabel* explanation = ToolViews::footnote(uiText(
        localized("Drag a file and shake the pointer quickly left and right: the shelf appears under it. You can also drop "
                  "things on the tray icon.")));
    texts->addWidget(explanation);
    // The switch stays usable without a global pointer. The warning only explains that shaking
    // then does nothing.
    if (!hasPointer_) {
        QLabel* unavailable =
            ToolViews::footnote(uiText(localized("Shaking needs an X11 session; this session does not offer it.")));
        unavailable->setObjectName(QStringLiteral("shakeUnavailable"));
        ToolViews::markAsWarning(*unavailable);
        texts->addWidget(unavailable);
    }
    shake->addLayout(texts, 1);
    QAbstractButton* toggle = ToolViews::makeSwitch(uiText(localized("Shake while dragging to open the shelf")), true);
    toggle->setObjectName(QStringLiteral("opensOnShake"));
    toggle->setCheckable(true);
    toggle->setChecked(opensOnShake_);
    // The switch is the connection's context, so the connection ends when the switch is destroyed.
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [this](bool on) { setOpensOnShake(on); });
    shake->addWidget(toggle, 0, Qt::AlignTop);
    section->addLayout(shake);
    return makeView(std::move(page));
}
