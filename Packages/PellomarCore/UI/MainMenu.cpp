#include "PellomarCore/UI/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "PellomarCore/Core/Bundle.h"

namespace {

// Runs the menu's key equivalents while any of the program's windows has the
// keyboard, whatever widget has the focus: Qt would match a shortcut only for
// actions placed in a visible widget, and most of the program's windows (the
// panel among them) show no menu bar.
class KeyEquivalents final : public QObject {
public:
    explicit KeyEquivalents(const std::vector<QAction*>* actions) : actions_(actions) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == 0 || key->key() == Qt::Key_unknown || key->isAutoRepeat()) return false;
        const Qt::KeyboardModifiers mods =
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
        if (!(mods & Qt::ControlModifier)) return false;  // every key equivalent holds Ctrl
        const QKeySequence pressed(QKeyCombination(mods, static_cast<Qt::Key>(key->key())));
        for (QAction* action : *actions_) {
            if (!action->isEnabled()) continue;
            for (const QKeySequence& s : action->shortcuts()) {
                if (s.matches(pressed) == QKeySequence::ExactMatch) {
                    action->trigger();
                    return true;
                }
            }
        }
        return false;
    }

private:
    const std::vector<QAction*>* actions_;
};

struct Installed {
    MainMenu::Actions actions;
    OtherApplications* others = nullptr;
    // Owns every action and keeps the application-wide shortcuts alive: Qt
    // matches a shortcut only for actions added to some widget.
    std::unique_ptr<QWidget> holder;
    std::vector<QAction*> all;
    std::vector<std::pair<QString, std::vector<QAction*>>> menus;
};

Installed*& installed() {
    static Installed* i = nullptr;
    return i;
}

QString tr(const char* english) {
    return QString::fromStdString(Bundle::module("PellomarCore").localized(english));
}

// Sends a standard editing command to whatever text field has the focus.
void sendToFocus(const char* method) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) {
        QMetaObject::invokeMethod(focus, method);
    }
}

// The program's own windows: top-level, shown, and not the tray icon or a panel.
std::vector<QWidget*> ownWindows() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isWindow() && !(w->windowFlags() & Qt::BypassWindowManagerHint) &&
            w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup) {
            out.push_back(w);
        }
    }
    return out;
}

QAction* makeAction(Installed& in, const QString& title, const QKeySequence& key, std::function<void()> run) {
    auto* action = new QAction(title, in.holder.get());
    if (!key.isEmpty()) {
        // Shown in the menus; KeyEquivalents does the matching.
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] {
        if (run) run();
    });
    in.holder->addAction(action);
    in.all.push_back(action);
    return action;
}

QAction* separator(Installed& in) {
    auto* s = new QAction(in.holder.get());
    s->setSeparator(true);
    return s;
}

}  // namespace

void MainMenu::install(Actions actions, OtherApplications* others) {
    if (installed()) return;
    auto* in = new Installed{std::move(actions), others, std::make_unique<QWidget>(), {}, {}};  // lives for the process
    installed() = in;
    Installed& m = *in;

    const QString product = QStringLiteral("Pellomar Kit");
    std::vector<QAction*> app{
        makeAction(m, tr("About Pellomar Kit"), {},
                   [] {
                       QMessageBox::about(nullptr, tr("About Pellomar Kit"),
                                          QStringLiteral("Pellomar Kit %1").arg(QApplication::applicationVersion()));
                   }),
        separator(m),
        makeAction(m, tr("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), [&m] { m.actions.settings(); }),
        separator(m),
        makeAction(m, tr("Hide Pellomar Kit"), QKeySequence(Qt::CTRL | Qt::Key_H),
                   [] {
                       for (QWidget* w : ownWindows()) w->hide();
                   }),
        makeAction(m, tr("Hide Others"), QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_H),
                   [&m] {
                       if (m.others) m.others->hideOthers();
                   }),
        makeAction(m, tr("Show All"), {},
                   [&m] {
                       if (m.others) m.others->showAll();
                   }),
        separator(m),
        makeAction(m, tr("Quit Pellomar Kit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [&m] { m.actions.quit(); }),
    };
    std::vector<QAction*> edit{
        makeAction(m, tr("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [] { sendToFocus("undo"); }),
        makeAction(m, tr("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [] { sendToFocus("redo"); }),
        separator(m),
        makeAction(m, tr("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [] { sendToFocus("cut"); }),
        makeAction(m, tr("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [] { sendToFocus("copy"); }),
        makeAction(m, tr("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [] { sendToFocus("paste"); }),
        makeAction(m, tr("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), [] { sendToFocus("selectAll"); }),
    };
    std::vector<QAction*> window{
        makeAction(m, tr("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M),
                   [] {
                       // Windows with a title bar only: the tray panel has none and
                       // nothing to bring it back from the taskbar.
                       QWidget* w = QApplication::activeWindow();
                       if (w && !w->windowFlags().testFlag(Qt::FramelessWindowHint)) w->showMinimized();
                   }),
        makeAction(m, tr("Close"), QKeySequence(Qt::CTRL | Qt::Key_W),
                   [] {
                       if (QWidget* w = QApplication::activeWindow()) w->close();
                   }),
        separator(m),
        makeAction(m, tr("Bring All to Front"), {},
                   [] {
                       for (QWidget* w : ownWindows()) w->raise();
                       if (QWidget* w = QApplication::activeWindow()) w->activateWindow();
                   }),
    };
    std::vector<QAction*> help{
        makeAction(m, tr("Pellomar Kit Help"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Question), [&m] { m.actions.help(); }),
        makeAction(m, tr("Report a problem…"), {}, [&m] { m.actions.reportProblem(); }),
    };
    // Ctrl+? arrives as Ctrl+Shift+/ on most layouts; both forms open the help.
    help[0]->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Question), QKeySequence(Qt::CTRL | Qt::Key_Question),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Slash)});
    m.menus = {{product, app}, {tr("Edit"), edit}, {tr("Window"), window}, {tr("Help"), help}};
    auto* keys = new KeyEquivalents(&m.all);
    keys->setParent(qApp);  // lives as long as the application
    qApp->installEventFilter(keys);
}

std::unique_ptr<QMenuBar> MainMenu::menuBar() {
    Installed* in = installed();
    if (!in) return nullptr;
    auto bar = std::make_unique<QMenuBar>();
    for (const auto& [title, items] : in->menus) {
        QMenu* menu = bar->addMenu(title);
        for (QAction* a : items) menu->addAction(a);
    }
    return bar;
}

const std::vector<QAction*>& MainMenu::actions() {
    static const std::vector<QAction*> none;
    return installed() ? installed()->all : none;
}

QAction* MainMenu::action(const char* englishTitle) {
    const QString title = tr(englishTitle);
    for (QAction* a : actions()) {
        if (a->text() == title) return a;
    }
    return nullptr;
}
