#include "WindowSnapTool/UI/WindowSnapTool.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "PellomarCore/Core/Unavailable.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"
#include "WindowSnapTool/Core/WindowSnapTexts.h"

using WindowSnapTexts::localized;

namespace {
constexpr const char* isOnKey = "windowSnap.on";

WindowSystem& windowSystemOf(AppServices& services, std::unique_ptr<WindowSystem>& unavailable) {
    if (services.windowSystem) return *services.windowSystem;
    unavailable = std::make_unique<NoWindowSystem>();
    return *unavailable;
}
}  // namespace

const std::array<WindowSnapTool::Binding, 4>& WindowSnapTool::shortcuts() {
    using M = Shortcut::Modifiers;
    static const std::array<Binding, 4> table{{{SnapAction::left, Shortcut(123, M::control | M::option)},
                                               {SnapAction::right, Shortcut(124, M::control | M::option)},
                                               {SnapAction::maximize, Shortcut(126, M::control | M::option)},
                                               {SnapAction::restore, Shortcut(125, M::control | M::option)}}};
    return table;
}

void WindowSnapTool::systemBeep() {
    QApplication::beep();
}

WindowSnapTool::WindowSnapTool(AppServices& services, std::function<void()> beep)
    : defaults_(services.standardDefaults),
      layout_(services.keyboardLayout),
      windows_(windowSystemOf(services, unavailable_)),
      snapper_(windows_) {
    isTrusted_ = windows_.isTrusted();
    isOn_ = defaults_.boolean(isOnKey).value_or(false);
    for (const Binding& b : shortcuts()) {
        auto key = GlobalHotKey::make([this, action = b.action, beep] {
            if (!snapper_.perform(action) && beep) beep();
        });
        takenWatch_.add(key->isTakenChanged.connect([this](bool) { stateChanged.emit(); }));
        hotKeys_.push_back({b.action, b.shortcut, std::move(key)});
    }
}

WindowSnapTool::~WindowSnapTool() {
    // The keys' actions call into this tool: they must not outlive it.
    for (auto& k : hotKeys_) k.hotKey->unregister();
}

std::string WindowSnapTool::name() const {
    return localized("Snap windows");
}

std::string WindowSnapTool::summary() const {
    return localized("Put the front window on the left or right half, or fill the screen, with the arrow keys.");
}

std::vector<PermissionUse> WindowSnapTool::permissionUses() const {
    return {PermissionUse(ToolPermission::accessibility, localized("Move and resize the front window"), isOn_)};
}

std::vector<std::string> WindowSnapTool::helpSteps() const {
    return {localized("Turn on Snap windows. Moving windows works in an X11 session with a window manager."),
            localized("Press Ctrl-Alt-Left or Right to put the front window on that half of the screen. Press it again "
                      "to move it to the next screen."),
            localized("Press Ctrl-Alt-Up to fill the screen, and Ctrl-Alt-Down to put the window back as it was.")};
}

std::optional<std::string> WindowSnapTool::diagnosticDetail() const {
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    return std::string("on: ") + flag(isOn_) + ", accessibility: " + flag(isTrusted_) +
           ", taken shortcuts: " + std::to_string(takenShortcuts().size());
}

std::vector<Shortcut> WindowSnapTool::takenShortcuts() const {
    std::vector<Shortcut> taken;
    for (const auto& k : hotKeys_)
        if (k.hotKey->isTaken()) taken.push_back(k.shortcut);
    return taken;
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
    return {};
}

void WindowSnapTool::setTrusted(bool trusted) {
    if (trusted == isTrusted_) return;
    isTrusted_ = trusted;
    stateChanged.emit();
}

void WindowSnapTool::refreshTrust() {
    setTrusted(windows_.isTrusted());
}

void WindowSnapTool::setOn(bool on) {
    defaults_.set(isOnKey, DefaultsValue(on));
    const bool changed = on != isOn_;
    isOn_ = on;
    // There is no dialog that grants moving windows here: asking means asking again.
    if (on && !windows_.isTrusted()) refreshTrust();
    applyRegistrations();
    if (changed) stateChanged.emit();
}

void WindowSnapTool::start() {
    isRunning_ = true;
    refreshTrust();
    applyRegistrations();
}

void WindowSnapTool::stop() {
    isRunning_ = false;
    applyRegistrations();
}

void WindowSnapTool::applyRegistrations() {
    const bool active = isRunning_ && isOn_;
    for (auto& k : hotKeys_) k.hotKey->registerShortcut(active ? std::optional<Shortcut>(k.shortcut) : std::nullopt);
}

namespace {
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

ViewPtr WindowSnapTool::makeStatus() {
    return makeWindowSnapStatus();
}

ViewPtr WindowSnapTool::makeWindowSnapStatus() {
    refreshTrust();
    return ToolViews::makeStatus(
        [this]() -> ToolViews::StatusLine {
            if (isOn_ && !isTrusted_) return {uiText(localized("Needs an X11 session with a window manager")), true};
            if (isOn_ && !takenShortcuts().empty()) return {uiText(localized("A shortcut is used by another app")), true};
            return {uiText(localized("Ctrl+Alt + arrow keys")), false};
        },
        stateChanged);
}

ViewPtr WindowSnapTool::makeControl() {
    return makeView(std::unique_ptr<QAbstractButton>(makeWindowSnapSwitch(*this, true)));
}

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
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(16, 16), ToolViews::warningColour()));
    warningRow->addWidget(icon, 0, Qt::AlignTop);
    QLabel* warningText = ToolViews::plainLabel(uiText(localized(
        "Windows cannot be moved in this session: it needs X11 and a window manager. Until then the shortcuts do nothing.")));
    ToolViews::markAsWarning(*warningText);
    warningRow->addWidget(warningText, 1);
    first->addWidget(warning);

    QVBoxLayout* keys = page->addSection(uiText(localized("Shortcuts")));
    for (const HotKey& k : hotKeys_) {
        auto* row = new QHBoxLayout;
        row->addWidget(ToolViews::plainLabel(QString::fromStdString(title(k.action))), 1);
        auto* value = new QVBoxLayout;
        QLabel* keysText = ToolViews::plainLabel(QString::fromStdString(k.shortcut.text(layout_)));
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
        auto showTaken = [taken, key = k.hotKey.get()] { taken->setVisible(key->isTaken()); };
        showTaken();
        keepWithWidget(*taken, k.hotKey->isTakenChanged.connect([showTaken](bool) { showTaken(); }));
    }

    auto refresh = [this, warning] { warning->setVisible(isOn_ && !isTrusted_); };
    refresh();
    keepWithWidget(*page, stateChanged.connect(refresh));
    // Back in front after the user changed something elsewhere: ask again.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, page.get(), [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) refreshTrust();
    });
    return makeView(std::move(page));
}
