/*
 * Runs the window snap tool: it reads its switch from the stored defaults, builds the shortcut set
 * whose keys ask the snapper to act and beep when it cannot, and activates those keys only while
 * the tool both runs and is switched on. Whether windows may be moved, and the window manager's
 * name, are asked again at start, on switching on and whenever a view is made. Changes to the
 * shortcuts or to the window manager are re-emitted as stateChanged. The switch, status line, main
 * page and settings page listen to stateChanged or to the shortcuts' changed signal, and each
 * keeps its subscription with one of its widgets through keepWithWidget.
 */
#include "WindowSnapTool/UI/WindowSnapTool.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "PellomarCore/Core/Unavailable.h"
#include "PellomarCore/UI/ShortcutRecorder.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"
#include "WindowSnapTool/Core/WindowSnapTexts.h"

using WindowSnapTexts::localized;

namespace {
// Defaults key for the switch: the constructor reads it (missing means off) and setOn writes it on
// every call.
constexpr const char* isOnKey = "windowSnap.on";

// Always yields a usable reference: either the services' window system or a NoWindowSystem that
// `unavailable` now owns. The header declares unavailable_ before windows_, so it is already
// constructed when windows_'s initializer assigns to it.
WindowSystem& windowSystemOf(AppServices& services, std::unique_ptr<WindowSystem>& unavailable) {
    if (services.windowSystem) return *services.windowSystem;
    unavailable = std::make_unique<NoWindowSystem>();
    return *unavailable;
}
}  // namespace

// The default `beep`, used when the caller passes none.
void WindowSnapTool::systemBeep() {
    QApplication::beep();
}

// Members are set up in header order, so windows_ exists before windowManager_ and snapper_ are
// given it, and shortcuts_ is made last in the body once snapper_ is ready.
WindowSnapTool::WindowSnapTool(AppServices& services, std::function<void()> beep)
    : defaults_(services.standardDefaults),
      notifications_(services.notifications),
      layout_(services.keyboardLayout),
      windows_(windowSystemOf(services, unavailable_)),
      windowManager_(&windows_),
      snapper_(windows_) {
    // Whether windows may be moved is asked at start() and by every view, not
    // here: the program makes its tools before the tray icon is up, and the
    // question would open the X connection on the way.
    isOn_ = defaults_.boolean(isOnKey).value_or(false);
    // Each key's action snaps through snapper_. A false result from perform beeps, unless the
    // caller passed an empty `beep`. The lambda holds `this`, which is why shortcuts_ must go
    // before the rest of the tool.
    shortcuts_ = std::make_unique<SnapShortcuts>(defaults_, [this, beep](SnapAction action) {
        if (!snapper_.perform(action) && beep) beep();
    });
    // Both watches forward into stateChanged, so a view that listens only to stateChanged still
    // sees a shortcut edit or a window manager change.
    shortcutsWatch_ = shortcuts_->changed.connect([this] { stateChanged.emit(); });
    windowManagerWatch_ = windowManager_.changed.connect([this] { stateChanged.emit(); });
}

// The keys' actions call into this tool: its shortcuts, given back when they
// go, are the first member to go.
WindowSnapTool::~WindowSnapTool() = default;

std::string WindowSnapTool::name() const {
    return localized("Snap windows");
}

std::string WindowSnapTool::summary() const {
    return localized("Put the front window on the left or right half, or fill the screen, with the arrow keys.");
}

// The switch state is passed to PermissionUse as its third argument, next to the text that names
// the use.
std::vector<PermissionUse> WindowSnapTool::permissionUses() const {
    return {PermissionUse(ToolPermission::accessibility, localized("Move and resize the front window"), isOn_)};
}

// The steps are the opening line, one "keys: action" line per action that has a shortcut, then the
// notes. For example, with two keys set and none needing Super first, the result is 1 + 2 + 1 = 4
// steps.
std::vector<std::string> WindowSnapTool::helpSteps() const {
    std::vector<std::string> steps{
        localized("Turn on Snap windows. Moving windows works in an X11 session with a window manager.")};
    // The keys in use, as the settings show them.
    bool superFirst = false;
    for (const SnapShortcuts::Key& k : shortcuts_->keys()) {
        if (!k.shortcut) continue;
        steps.push_back(ToolViews::filled(uiText(localized("%@: %@")), {QString::fromStdString(k.shortcut->text(layout_)),
                                                                        QString::fromStdString(title(k.action))})
                            .toStdString());
        // A single key that needs Super first is enough to add the IceWM note once, after all key
        // lines.
        superFirst |= needsSuperFirst(k.shortcut);
    }
    // Still one step means no action had a shortcut, so a line says so instead of listing nothing.
    if (steps.size() == 1) steps.push_back(localized("No keys are set yet."));
    if (superFirst) steps.push_back(localized("With IceWM, press Super first, then the other keys."));
    steps.push_back(localized("To use other keys, choose them in Settings, under Snap windows."));
    return steps;
}

// Asks windows_ directly rather than the cached isTrusted_, so the detail holds even if no refresh
// ran. Two taken keys give, for example, "switched on, may not move windows, 2 shortcuts taken by
// other programs".
std::optional<std::string> WindowSnapTool::diagnosticDetail() const {
    const std::size_t taken = takenShortcuts().size();
    const std::string shortcuts = taken == 0   ? "no shortcut taken by another program"
                                  : taken == 1 ? "1 shortcut taken by another program"
                                               : std::to_string(taken) + " shortcuts taken by other programs";
    return std::string(isOn_ ? "switched on" : "switched off") + ", " +
           (windows_.isTrusted() ? "may move windows" : "may not move windows") + ", " + shortcuts;
}

std::string WindowSnapTool::title(SnapAction action) {
    switch (action) {
        case SnapAction::left:
            return localized("Left half (again: to the screen on the left)");
        case SnapAction::right:
            return localized("Right half (again: to the screen on the right)");
        case SnapAction::maximize:
            return localized("Fill the screen");
        case SnapAction::restore:
            return localized("Back to how it was");
    }
    // Reached only for a value outside the four enumerators; the caller gets an empty title.
    return {};
}

// Emits only on a real change, so the refreshes every view triggers on creation do not make
// listeners redraw for nothing.
void WindowSnapTool::setTrusted(bool trusted) {
    if (trusted == isTrusted_) return;
    isTrusted_ = trusted;
    stateChanged.emit();
}

// The window manager is refreshed first; a change there reaches stateChanged through
// windowManagerWatch_ before the trust value is updated.
void WindowSnapTool::refreshTrust() {
    windowManager_.refresh();
    setTrusted(windows_.isTrusted());
}

// Stores the value and reapplies registrations even when it is unchanged. stateChanged fires for
// the switch only when the value changed, although refreshTrust may already have fired it for
// trust.
void WindowSnapTool::setOn(bool on) {
    defaults_.set(isOnKey, DefaultsValue(on));
    const bool changed = on != isOn_;
    isOn_ = on;
    // There is no dialog that grants moving windows here: asking means asking again.
    if (on && !windows_.isTrusted()) refreshTrust();
    applyRegistrations();
    if (changed) stateChanged.emit();
}

// isRunning_ must be set before applyRegistrations, or a switched-on tool would leave its keys
// inactive at start.
void WindowSnapTool::start() {
    isRunning_ = true;
    refreshTrust();
    applyRegistrations();
}

void WindowSnapTool::stop() {
    isRunning_ = false;
    applyRegistrations();
}

// The keys are active only when both flags hold; each of setOn, start and stop ends here.
void WindowSnapTool::applyRegistrations() {
    shortcuts_->setActive(isRunning_ && isOn_);
}

std::string WindowSnapTool::shortcutText(const std::optional<Shortcut>& shortcut) const {
    return shortcut ? shortcut->text(layout_) : localized("None");
}

bool WindowSnapTool::needsSuperFirst(const std::optional<Shortcut>& shortcut) const {
    // The global needsSuperFirst decides from the shortcut and the window manager name as last
    // refreshed.
    return ::needsSuperFirst(shortcut, windowManager_.value());
}

namespace {
// Binds a switch both ways: a toggle calls setOn, and stateChanged sets the box only when it
// differs from isOn, so the tool does not get a second setOn for a value it already has. The tool
// is captured by reference and must outlive the box.
QAbstractButton* makeWindowSnapSwitch(WindowSnapTool& tool, bool compact) {
    QAbstractButton* box = ToolViews::makeSwitch(uiText(localized("Snap windows with the arrow keys")), compact);
    box->setObjectName(QStringLiteral("windowSnapSwitch"));
    box->setChecked(tool.isOn());
    QObject::connect(box, &QAbstractButton::toggled, box, [&tool](bool on) { tool.setOn(on); });
    keepWithWidget(*box, tool.stateChanged.connect([box, &tool] {
        if (box->isChecked() != tool.isOn()) box->setChecked(tool.isOn());
    }));
    return box;
}
}  // namespace

// The status view is built by makeWindowSnapStatus.
ViewPtr WindowSnapTool::makeStatus() {
    return makeWindowSnapStatus();
}

// The lambda is evaluated again on every stateChanged. Its cases are checked in order: switched on
// but untrusted; switched on with taken keys; default keys; no keys; keys needing Super first; the
// user's own keys. Where a case gives a second text, that is the shorter form for the narrow
// panel.
ViewPtr WindowSnapTool::makeWindowSnapStatus() {
    refreshTrust();
    return ToolViews::makeStatus(
        [this]() -> ToolViews::StatusLine {
            if (isOn_ && !isTrusted_) return {uiText(localized("Needs an X11 session with a window manager")), true};
            // Taken keys are reported only while switched on. For example, two taken keys A and B
            // give "A, B are used by another app…" and, for the panel, "2 keys taken…".
            if (const auto taken = takenShortcuts(); isOn_ && !taken.empty()) {
                QStringList names;
                for (const Shortcut& s : taken) names << QString::fromStdString(s.text(layout_));
                const QString joined = names.join(QStringLiteral(", "));
                // The panel is too narrow for several keys and the reason:
                // there it counts them, and the keys are in the tooltip.
                if (taken.size() == 1)
                    return {ToolViews::filled(uiText(localized("%@ is used by another app: choose another one in Settings")),
                                              {joined}),
                            true, false,
                            ToolViews::filled(uiText(localized("%@ is taken: choose another one in Settings")), {joined})};
                return {ToolViews::filled(uiText(localized("%@ are used by another app: choose others in Settings")), {joined}),
                        true, false,
                        ToolViews::filled(uiText(localized("%lld keys taken: choose others in Settings")),
                                          {QString::number(taken.size())})};
            }
            // With the default set, a fixed text replaces the list of key names.
            if (shortcuts_->areDefaults()) return {uiText(localized("Ctrl+Alt + arrow keys")), false};
            QStringList names;
            bool superFirst = false;
            for (const auto& k : shortcuts_->keys()) {
                if (!k.shortcut) continue;
                names << QString::fromStdString(k.shortcut->text(layout_));
                superFirst |= needsSuperFirst(k.shortcut);
            }
            // Every action has its shortcut cleared.
            if (names.isEmpty()) return {uiText(localized("No shortcuts: choose them in Settings")), false};
            const QString joined = names.join(QStringLiteral(", "));
            if (superFirst)
                return {ToolViews::filled(uiText(localized("%@ (with IceWM, press Super first)")), {joined}), false, false,
                        uiText(localized("With IceWM, press Super first"))};
            // Four keys of the user's own rarely fit the panel: it says where they are.
            return {joined, false, false, uiText(localized("Your own keys: see Settings"))};
        },
        stateChanged);
}

// The compact switch for the control view.
ViewPtr WindowSnapTool::makeControl() {
    return makeView(std::unique_ptr<QAbstractButton>(makeWindowSnapSwitch(*this, true)));
}

// Trust is refreshed before building, so the warning row starts in the right state.
ViewPtr WindowSnapTool::makeMain() {
    refreshTrust();
    auto page = std::make_unique<ToolViews::FormView>();
    page->setObjectName(QStringLiteral("WindowSnapMain"));

    QVBoxLayout* first =
        page->addSection({}, uiText(localized("Moving another app's window needs an X11 session with a window manager. "
                                              "Nothing else of the other app is read or changed.")));
    first->addWidget(makeWindowSnapSwitch(*this, false));
    auto* warning = new QWidget;
    warning->setObjectName(QStringLiteral("trustWarning"));
    auto* warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    auto* icon = ToolViews::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 16, ToolViews::Tint::warning);
    warningRow->addWidget(icon, 0, Qt::AlignTop);
    QLabel* warningText = ToolViews::plainLabel(uiText(localized(
        "Windows cannot be moved in this session: it needs X11 and a window manager. Until then the shortcuts do nothing.")));
    ToolViews::markAsWarning(*warningText);
    warningRow->addWidget(warningText, 1);
    first->addWidget(warning);

    QVBoxLayout* keys = page->addSection(uiText(localized("Shortcuts")));
    for (const SnapShortcuts::Key& k : shortcuts_->keys()) {
        auto* row = new QHBoxLayout;
        row->addWidget(ToolViews::plainLabel(QString::fromStdString(title(k.action))), 1);
        auto* value = new QVBoxLayout;
        QLabel* keysText = ToolViews::plainLabel(QString::fromStdString(shortcutText(k.shortcut)));
        keysText->setObjectName(QStringLiteral("keys"));
        keysText->setFont(QFont(QStringLiteral("monospace")));
        keysText->setAlignment(Qt::AlignRight);
        value->addWidget(keysText);
        QLabel* taken = ToolViews::footnote(uiText(localized("Another app already uses this shortcut")));
        taken->setObjectName(QStringLiteral("taken"));
        ToolViews::markAsWarning(*taken);
        taken->setAlignment(Qt::AlignRight);
        value->addWidget(taken);
        row->addLayout(value);
        keys->addLayout(row);
        // Looks the key up by action at each call rather than holding `k`, so the row shows the
        // current shortcut and taken state after any edit.
        auto show = [this, taken, keysText, action = k.action] {
            const SnapShortcuts::Key& key = shortcuts_->key(action);
            taken->setVisible(key.hotKey->isTaken());
            keysText->setText(QString::fromStdString(shortcutText(key.shortcut)));
        };
        // Run once so the row is filled before any change arrives.
        show();
        keepWithWidget(*taken, shortcuts_->changed.connect(show));
    }
    QAbstractButton* change = ToolViews::makeSmallButton(uiText(localized("Change in Settings")), [this] {
        // Asks the shell, by notification, to open the settings at this tool's id.
        notifications_.post(ShellNotifications::pellomarOpenSettings, std::string(id()));
    });
    change->setObjectName(QStringLiteral("changeShortcuts"));
    keys->addWidget(change, 0, Qt::AlignRight);

    // The warning row shows under the same condition as needsAttention: switched on but untrusted.
    auto refresh = [this, warning] { warning->setVisible(isOn_ && !isTrusted_); };
    refresh();
    keepWithWidget(*page, stateChanged.connect(refresh));
    // Back in front after the user changed something elsewhere: ask again.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, page.get(), [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) refreshTrust();
    });
    return makeView(std::move(page));
}

// The settings view is built by makeWindowSnapSettings.
ViewPtr WindowSnapTool::makeSettings() {
    return makeWindowSnapSettings();
}

ViewPtr WindowSnapTool::makeWindowSnapSettings() {
    refreshTrust();  // and with it the window manager, which the rows name
    auto page = std::make_unique<ToolViews::FormView>();
    page->setObjectName(QStringLiteral("WindowSnapSettings"));
    QVBoxLayout* section = page->addSection(uiText(localized("Shortcuts")));
    for (const SnapShortcuts::Key& k : shortcuts_->keys()) {
        const SnapAction action = k.action;
        // Getter and setter go through shortcuts_ by action, so the row reads and writes the
        // current value, not the copy in `k`.
        QHBoxLayout* row = ToolViews::shortcutRow(
            QString::fromStdString(title(action)), [this, action] { return shortcuts_->key(action).shortcut; },
            [this, action](const std::optional<Shortcut>& s) { shortcuts_->setShortcut(action, s); }, *k.hotKey, layout_,
            windowManager_);
        section->addLayout(row);
        // A combination recorded for another action moves there: this row shows
        // it gone (and drops the note on the order of its keys).
        for (int i = 0; i < row->count(); ++i) {
            // Only direct widget items of the row are checked: a nested layout's item has no
            // widget, and qobject_cast on null gives null, so recorders inside nested layouts get
            // no refresh.
            if (auto* recorder = qobject_cast<ShortcutRecorder*>(row->itemAt(i)->widget()))
                keepWithWidget(*recorder, shortcuts_->changed.connect([recorder] { recorder->refresh(); }));
        }
    }
    return makeView(std::move(page));
}
