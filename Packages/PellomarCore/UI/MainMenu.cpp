#include "PellomarCore/UI/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "PellomarCore/Core/AppInfo.h"
#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"

using CoreTexts::localized;

// Runs the menu's key equivalents while any of the program's windows has the
// keyboard, whatever widget has the focus: Qt would match a shortcut only for
// actions placed in a visible widget, and most of the program's windows (the
// panel among them) show no menu bar. A key the focused widget uses itself
// (Ctrl+C in a time field, Ctrl+V on the shelf) stays the widget's: it claims
// the key by accepting a ShortcutOverride, as it does for Qt's own shortcuts.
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
        if (claimedByFocus(*key)) return false;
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
    static bool claimedByFocus(const QKeyEvent& key) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) return false;
        // A selectable label copies and selects with its own keys, but does not claim them.
        if (auto* label = qobject_cast<QLabel*>(focus);
            label && (label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) &&
            (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::SelectAll)))
            return true;
        QKeyEvent override(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                           key.nativeModifiers(), key.text(), key.isAutoRepeat(), key.count());
        override.ignore();
        QCoreApplication::sendEvent(focus, &override);
        return override.isAccepted();
    }

    const std::vector<QAction*>* actions_;
};

namespace {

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

}  // namespace

QAction* MainMenu::makeAction(const QString& title, const QKeySequence& key, std::function<void()> run) {
    auto* action = new QAction(title, holder_.get());
    if (!key.isEmpty()) {
        // Shown in the menus; KeyEquivalents does the matching.
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] {
        if (run) run();
    });
    holder_->addAction(action);
    all_.push_back(action);
    return action;
}

QAction* MainMenu::separator() {
    auto* s = new QAction(holder_.get());
    s->setSeparator(true);
    return s;
}

MainMenu::MainMenu(Actions actions, OtherApplications* others)
    : actions_(std::move(actions)), others_(others), holder_(std::make_unique<QWidget>()) {
    const QString product = QStringLiteral("Pellomar Kit");
    std::vector<QAction*> app{
        makeAction(uiText(localized("About Pellomar Kit")), {}, [this] { showAbout(); }),
        separator(),
        makeAction(uiText(localized("Settings…")), QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { actions_.settings(); }),
        separator(),
        makeAction(uiText(localized("Hide Pellomar Kit")), QKeySequence(Qt::CTRL | Qt::Key_H),
                   [] {
                       for (QWidget* w : ownWindows()) w->hide();
                   }),
        makeAction(uiText(localized("Hide Others")), QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_H),
                   [this] {
                       if (others_) others_->hideOthers();
                   }),
        makeAction(uiText(localized("Show All")), {},
                   [this] {
                       if (others_) others_->showAll();
                   }),
        separator(),
        makeAction(uiText(localized("Quit Pellomar Kit")), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { actions_.quit(); }),
    };
    std::vector<QAction*> edit{
        makeAction(uiText(localized("Undo")), QKeySequence(Qt::CTRL | Qt::Key_Z), [] { sendToFocus("undo"); }),
        makeAction(uiText(localized("Redo")), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [] { sendToFocus("redo"); }),
        separator(),
        makeAction(uiText(localized("Cut")), QKeySequence(Qt::CTRL | Qt::Key_X), [] { sendToFocus("cut"); }),
        makeAction(uiText(localized("Copy")), QKeySequence(Qt::CTRL | Qt::Key_C), [] { sendToFocus("copy"); }),
        makeAction(uiText(localized("Paste")), QKeySequence(Qt::CTRL | Qt::Key_V), [] { sendToFocus("paste"); }),
        makeAction(uiText(localized("Select All")), QKeySequence(Qt::CTRL | Qt::Key_A), [] { sendToFocus("selectAll"); }),
    };
    std::vector<QAction*> window{
        makeAction(uiText(localized("Minimize")), QKeySequence(Qt::CTRL | Qt::Key_M),
                   [] {
                       // Windows with a title bar only: the tray panel has none and
                       // nothing to bring it back from the taskbar.
                       QWidget* w = QApplication::activeWindow();
                       if (w && !w->windowFlags().testFlag(Qt::FramelessWindowHint)) w->showMinimized();
                   }),
        makeAction(uiText(localized("Close")), QKeySequence(Qt::CTRL | Qt::Key_W),
                   [] {
                       if (QWidget* w = QApplication::activeWindow()) w->close();
                   }),
        separator(),
        makeAction(uiText(localized("Bring All to Front")), {},
                   [] {
                       for (QWidget* w : ownWindows()) w->raise();
                       if (QWidget* w = QApplication::activeWindow()) w->activateWindow();
                   }),
    };
    std::vector<QAction*> help{
        makeAction(uiText(localized("Pellomar Kit Help")), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Question),
                   [this] { actions_.help(); }),
        makeAction(uiText(localized("Report a problem…")), {}, [this] { actions_.reportProblem(); }),
    };
    // Ctrl+? arrives as Ctrl+Shift+/ on most layouts; both forms open the help.
    help[0]->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Question), QKeySequence(Qt::CTRL | Qt::Key_Question),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Slash)});
    trayMenu_ = std::make_unique<QMenu>();
    trayMenu_->setObjectName(QStringLiteral("TrayMenu"));
    trayMenu_->addAction(app[0]);
    trayMenu_->addSeparator();
    trayMenu_->addAction(makeAction(uiText(localized("Open Pellomar Kit")), {}, [this] {
        if (actions_.openMain) actions_.openMain();
    }));
    trayMenu_->addAction(app[2]);
    trayMenu_->addSeparator();
    trayMenu_->addActions({help[0], help[1]});
    trayMenu_->addSeparator();
    trayMenu_->addAction(app[8]);
    menus_ = {{product, app},
              {uiText(localized("Edit")), edit},
              {uiText(localized("Window")), window},
              {uiText(localized("Help")), help}};
    keys_ = std::make_unique<KeyEquivalents>(&all_);
    qApp->installEventFilter(keys_.get());
}

namespace {
// What a Linux About window shows: the program's icon, name and version, a
// line of what it is, the maker's web address, the copyright and the licence,
// from the program's metadata file. Lines the metadata lacks are left out.
class AboutWindow final : public QWidget {
public:
    AboutWindow() {
        setObjectName(QStringLiteral("AboutWindow"));
        setWindowTitle(uiText(localized("About Pellomar Kit")));
        setWindowFlag(Qt::Dialog);
        setAttribute(Qt::WA_DeleteOnClose);
        const AppInfo::Info info = AppInfo::current();
        const auto text = [](const std::optional<std::string>& value) {
            return value ? QString::fromStdString(*value) : QString();
        };

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(6);
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("icon"));
        QPixmap picture = QIcon::fromTheme(QStringLiteral("org.pellomar.Kit")).pixmap(iconSize, iconSize);
        if (picture.isNull())
            picture = Symbols::pixmap(QStringLiteral("wrench.and.screwdriver.fill"), QSize(iconSize, iconSize),
                                      BrandColors::teal(), devicePixelRatioF());
        icon->setPixmap(picture);
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        column->addSpacing(4);

        const auto line = [column](const QString& value, const char* name, ToolViews::TextStyle style, bool secondary) {
            if (value.isEmpty()) return;
            QLabel* label = ToolViews::plainLabel(value, style, true);
            label->setObjectName(QString::fromLatin1(name));
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            if (secondary) ToolViews::markAsSecondary(*label);
            column->addWidget(label);
        };
        QLabel* title = ToolViews::plainLabel(text(info.name).isEmpty() ? QStringLiteral("Pellomar Kit") : text(info.name),
                                              ToolViews::TextStyle::title2);
        title->setObjectName(QStringLiteral("name"));
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        line(ToolViews::filled(uiText(localized("Version %@")), {QString::fromStdString(AppInfo::version())}), "version",
             ToolViews::TextStyle::body, true);
        column->addSpacing(6);
        line(info.summary ? uiText(localized(info.summary->c_str())) : QString(), "summary", ToolViews::TextStyle::body, false);
        if (const QString website = text(info.website); !website.isEmpty()) {
            // The address is the metadata's: shown and followed as it is written.
            auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(website.toHtmlEscaped()));
            link->setObjectName(QStringLiteral("website"));
            link->setTextFormat(Qt::RichText);
            link->setOpenExternalLinks(true);
            link->setAlignment(Qt::AlignCenter);
            column->addWidget(link);
        }
        column->addSpacing(6);
        line(text(info.copyright), "copyright", ToolViews::TextStyle::footnote, true);
        if (info.license) {
            line(*info.license == "LicenseRef-proprietary"
                     ? uiText(localized("Proprietary software: all rights reserved"))
                     : ToolViews::filled(uiText(localized("Licence: %@")), {text(info.license)}),
                 "license", ToolViews::TextStyle::footnote, true);
        }
        column->addSpacing(10);
        auto* close = new QPushButton(uiText(localized("Close")));
        close->setObjectName(QStringLiteral("close"));
        close->setDefault(true);
        QObject::connect(close, &QPushButton::clicked, this, &QWidget::close);
        column->addWidget(close, 0, Qt::AlignRight);
        // Wide enough for its title in the window manager's title bar, which
        // the window's own width decides.
        const int width = std::max(minimumWidth, fontMetrics().horizontalAdvance(windowTitle()) + 160);
        setFixedWidth(width);
        column->activate();
        setFixedHeight(column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height());
    }

    static constexpr int iconSize = 64;
    static constexpr int minimumWidth = 360;
};
}  // namespace

void MainMenu::showAbout() {
    // A window of its own, not a dialog that holds up the program: it may be
    // opened from the tray icon's menu while other windows are in use.
    if (!about_) about_ = new AboutWindow;
    about_->show();
    about_->raise();
    about_->activateWindow();
}

MainMenu::~MainMenu() {
    delete about_;
    if (qApp) qApp->removeEventFilter(keys_.get());
}

std::unique_ptr<QMenuBar> MainMenu::menuBar() const {
    auto bar = std::make_unique<QMenuBar>();
    for (const auto& [title, items] : menus_) {
        QMenu* menu = bar->addMenu(title);
        for (QAction* a : items) menu->addAction(a);
    }
    return bar;
}

QAction* MainMenu::action(const char* englishTitle) const {
    const QString title = uiText(localized(englishTitle));
    for (QAction* a : all_) {
        if (a->text() == title) return a;
    }
    return nullptr;
}
