/*
 * Builds the Qt widgets for the new-file tool: the panel's status line and control, the main page,
 * the settings page and the first-run step, plus a folder dialog and a file-kind menu. Each page
 * is a LiveView whose build function reads the tool's models (extension check, folder access,
 * key-press assist, front-window option) and lays out fresh widgets. When the tool signals
 * stateChanged, the view empties its layout and runs the build again from the event loop. The
 * plain functions statusLine and control choose what the panel shows, so the drawing code only
 * maps their answers to widgets. Buttons and switches call straight back into the models.
 */
#include "NewFileTool/UI/NewFileViews.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "NewFileTool/Core/NewFileTexts.h"
#include "NewFileTool/UI/FrontWindowOption.h"
#include "NewFileTool/UI/NewFileTool.h"
#include "PellomarCore/UI/BrandColors.h"
#include "PellomarCore/UI/ShortcutRecorder.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "PellomarCore/UI/Symbols.h"
#include "PellomarCore/UI/ToolViews.h"
#include "PellomarCore/UI/UiText.h"
#include "PellomarCore/UI/Views.h"

using NewFileTexts::localized;

namespace fs = std::filesystem;
using Result = ExtensionCheck::Result;

namespace {
// Tints, not colours: each takes the shade that reads in the light or the
// dark look, and follows a switch while the page is open.
constexpr ToolViews::Tint orange = ToolViews::Tint::warning;
constexpr ToolViews::Tint green = ToolViews::Tint::success;

// Why the requests from Files do nothing for the moment.
std::string waitingText() {
    // Shared by the first case of statusLine and the main page's waiting card, so the panel and
    // the page give the same reason.
    return localized("Requests from Files wait: another program keeps the settings folder locked");
}

// Files not running is no fault: New file works as soon as it is opened.
bool isWarning(Result result) {
    // Any other result, checking, working and fileManagerNotRunning among them, is not a warning,
    // so it falls through to the access and last-created cases of statusLine and to the other
    // branches of control.
    return result == Result::off || result == Result::notResponding || result == Result::disconnected;
}

// Plain text that wraps, never rich text: names come from outside.
QLabel* text(const QString& content, bool callout = false, std::optional<ToolViews::Tint> colour = std::nullopt) {
    // The label has no parent yet; adding it to a layout that sits on a widget gives it one, and
    // that widget then owns it.
    auto* label = new QLabel(content);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (callout) {
        ToolViews::setTextStyle(*label, ToolViews::TextStyle::footnote);
        // A callout with no colour given takes the secondary tint; a colour passed in, as
        // symbolLabel does, takes precedence.
        if (!colour) colour = ToolViews::Tint::secondary;
    }
    // A label that is neither a callout nor given a colour keeps the default text colour.
    if (colour) ToolViews::setTint(*label, *colour);
    return label;
}

// A symbol followed by its text, in one colour.
QWidget* symbolLabel(const QString& symbol, const QString& content, ToolViews::Tint colour, bool callout = false) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The 16-point symbol keeps to the top so it stays beside the first line when the text wraps;
    // the text takes all the stretch.
    layout->addWidget(ToolViews::symbolLabel(symbol, 16, colour), 0, Qt::AlignTop);
    layout->addWidget(text(content, callout, colour), 1);
    return row;
}

QPushButton* button(const QString& title, std::function<void()> action) {
    auto* b = new QPushButton(title);
    // The button is the connection's context object, so the connection ends when the button is
    // deleted; the action is moved into the lambda and lives as long as the connection does.
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}

// Answers null when the check has no fix title, so callers must test the result before adding it;
// the lambda holds the check by reference, so the check must outlive the button.
QWidget* makeExtensionFixButton(ExtensionCheck& check) {
    const auto title = check.fixButtonTitle();
    if (!title) return nullptr;
    return button(QString::fromStdString(*title), [&check] { check.fix(); });
}

// A card without a title, as the windows draw their groups.
ToolViews::GroupCard* section() {
    // An empty title makes the card draw as a bare group; the 10-point spacing applies between the
    // card's own rows.
    auto* card = new ToolViews::GroupCard(QString());
    card->content()->setSpacing(10);
    return card;
}

QHBoxLayout* topAlignedRow(QBoxLayout& into) {
    // The row goes into `into` at once, which takes ownership, and callers then fill it; its top
    // alignment keeps a short button level with the first line of wrapped text beside it.
    auto* row = new QHBoxLayout;
    row->setAlignment(Qt::AlignTop);
    into.addLayout(row);
    return row;
}

// A view that builds its content anew whenever the tool's state changes;
// rebuilds are coalesced and run from the event loop, never inside a click.
class LiveView final : public QWidget {
public:
    using Build = std::function<void(QVBoxLayout&, LiveView&)>;
    // The first build runs here, before the view is shown, so the page has content as soon as it
    // appears; the stateChanged connection is handed to keepWithWidget, which ties it to this
    // widget.
    LiveView(NewFileTool& tool, Build build) : build_(std::move(build)) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        rebuild();
        // A guarded pointer, because the signal or the queued timer can fire after the view has
        // been deleted; it then reads null and both lambdas return early.
        QPointer<LiveView> self(this);
        keepWithWidget(*this, tool.stateChanged.connect([self] {
            // pending_ coalesces changes: if three state changes come in before the event loop
            // runs, the first queues a rebuild and the other two return here, giving one rebuild.
            if (!self || self->pending_) return;
            self->pending_ = true;
            // A zero-delay timer defers the rebuild to the event loop, so the widget whose click
            // changed the state is not torn down while its own handler is still running.
            QTimer::singleShot(0, self, [self] {
                if (!self) return;
                // Cleared before the build, so a state change raised during the build queues a
                // further pass instead of being lost.
                self->pending_ = false;
                self->rebuild();
            });
        }));
    }
    // Called on every show, not only the first.
    std::function<void()> onAppear;
    // Called each time the application becomes active while this view is visible.
    std::function<void()> onActivation;

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (onAppear) onAppear();
        // The connection is made only once, at the first show that finds a callback; the stored
        // connection then stops later shows from adding a second one.
        if (onActivation && !activation_) {
            activation_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
                // A hidden page ignores activation, so only the page on screen refreshes.
                if (s == Qt::ApplicationActive && isVisible() && onActivation) onActivation();
            });
        }
    }

private:
    void rebuild() {
        // The old widgets go first; the build then adds a complete new set to the same layout.
        clear(*layout_);
        build_(*layout_, *this);
    }
    // Empties a layout, nested layouts included. A nested layout is its own
    // item (item->layout() is the item itself), so it is deleted once, as the
    // layout; every other item is deleted as an item.
    static void clear(QLayout& layout) {
        // takeAt(0) removes the first item each pass and answers null once the layout is empty,
        // which ends the loop.
        while (auto* item = layout.takeAt(0)) {
            if (auto* w = item->widget()) {
                // Hidden at once so it vanishes from the page now, while the deletion itself waits
                // for the event loop.
                w->hide();
                w->deleteLater();
            }
            if (auto* nested = item->layout()) {
                clear(*nested);
                delete nested;
            } else {
                delete item;
            }
        }
    }
    // The function run on every rebuild; it receives the emptied layout and this view.
    Build build_;
    QVBoxLayout* layout_;
    // True from a stateChanged until the queued rebuild runs.
    bool pending_ = false;
    // Empty until the first show with an onActivation set.
    QMetaObject::Connection activation_;
};

// The callbacks are stored after construction, so the build inside the constructor runs without
// them; they take effect from the first show on.
ViewPtr live(NewFileTool& tool, LiveView::Build build, std::function<void()> onAppear = {},
             std::function<void()> onActivation = {}) {
    auto view = std::make_unique<LiveView>(tool, std::move(build));
    view->onAppear = std::move(onAppear);
    view->onActivation = std::move(onActivation);
    return makeView(std::move(view));
}

// A switch with its title and, below it, the detail in the callout style.
// `set` answers the value the model holds afterwards (a confirmation the user
// cancelled leaves it off), which the switch then shows.
QWidget* option(bool isOn, const QString& title, const QString& detail, std::function<bool(bool)> set) {
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* toggle = new QCheckBox(title);
    toggle->setChecked(isOn);
    QPalette palette = toggle->palette();
    // Only the switch's highlight takes the brand teal; the rest of its palette stays as the style
    // gives it.
    palette.setColor(QPalette::Highlight, BrandColors::teal());
    toggle->setPalette(palette);
    // `set` answers the model's value afterwards. If it differs from the box, the box is corrected
    // under a QSignalBlocker, so the correction does not call `set` a second time. For example,
    // switching on when the model stays off answers false, and the box is unchecked quietly.
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [toggle, set = std::move(set)](bool on) {
        const bool now = set(on);
        if (now != toggle->isChecked()) {
            const QSignalBlocker quiet(toggle);
            toggle->setChecked(now);
        }
    });
    layout->addWidget(toggle);
    auto* detailLabel = text(detail, true);
    // The 24-point indent sets the detail under the switch's title rather than under its box.
    detailLabel->setContentsMargins(24, 0, 0, 0);
    layout->addWidget(detailLabel);
    return row;
}

// The key-press options set on; switching on without trust checks it again.
std::function<bool(bool)> assistSetter(FinderAssist& assist, void (FinderAssist::*set)(bool)) {
    // Always answers the value asked for, so the switch stays where the user put it even when
    // permission is not granted; the settings page shows the missing trust as a separate warning.
    return [&assist, set](bool on) {
        (assist.*set)(on);
        if (on && !assist.isTrusted()) assist.requestPermission();
        return on;
    };
}

// Used by both the settings page and the first-run step, so both show the same switch bound to the
// same setter.
QWidget* directRenameOption(FinderAssist& assist) {
    return option(
        assist.directRename(), uiText(localized("Type the name directly")),
        uiText(localized("Opens the name of a new file for editing right away, like on Windows. Pellomar Kit presses F2 "
                         "in Files for you once; this needs an X11 session. It is used for nothing else.")),
        assistSetter(assist, &FinderAssist::setDirectRename));
}

void extensionStatusColumn(QBoxLayout& into, ExtensionCheck& check, bool onboarding) {
    const Result result = check.result();
    // The orange triangle is the default: every result not named below, the warning results among
    // them, keeps it.
    QString symbol = QStringLiteral("exclamationmark.triangle.fill");
    ToolViews::Tint colour = orange;
    if (result == Result::working) {
        symbol = QStringLiteral("checkmark.circle.fill");
        colour = green;
    } else if (result == Result::checking) {
        // In the first-run step a running check keeps the triangle symbol and only turns
        // secondary; elsewhere it shows a clock.
        if (!onboarding) symbol = QStringLiteral("clock");
        colour = ToolViews::Tint::secondary;
    } else if (result == Result::fileManagerNotRunning) {
        symbol = QStringLiteral("minus.circle");
        colour = ToolViews::Tint::secondary;
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(symbolLabel(symbol, QString::fromStdString(check.statusText()), colour));
    // The explanation is optional; without one the column holds only the status line.
    if (const auto explanation = check.explanation()) column->addWidget(text(QString::fromStdString(*explanation), true));
    // The stretch of 1 gives the status the row's free width, leaving buttons beside it at their
    // natural size.
    into.addLayout(column, 1);
}

void makeFrontWindowSettings(QBoxLayout& into, FrontWindowOption& option_, const KeyboardLayout* layout,
                             WindowManagerName& windowManager) {
    into.addWidget(option(option_.isEnabled(), uiText(localized("New file in the front Files window")),
                          uiText(localized("For folders where the right-click menu does not appear. Press the shortcut and "
                                           "choose a type.")),
                          [&option_](bool on) {
                              if (on) {
                                  option_.turnOn();
                              } else {
                                  option_.turnOff();
                              }
                              // Answers isEnabled rather than `on`, so if turning on does not
                              // take, the switch goes back to off.
                              return option_.isEnabled();
                          }));
    // The shortcut row and the refusal note appear only when the page is built with the option on.
    if (!option_.isEnabled()) return;
    auto* row = new QHBoxLayout;
    row->addWidget(text(uiText(localized("Shortcut"))));
    row->addStretch(1);
    // Without a keyboard layout there is no recorder; the shortcut shows as plain text, empty when
    // none is set.
    if (layout) {
        auto* recorder = new ShortcutRecorder(
            ShortcutRecorder::Binding{[&option_] { return option_.shortcut(); },
                                      [&option_](const std::optional<Shortcut>& s) { option_.setShortcut(s); }},
            option_.hotKey().isTaken(), *layout);
        // Keeps the recorder's taken mark in step with the hot key for as long as the recorder
        // exists.
        keepWithWidget(*recorder, option_.hotKey().isTakenChanged.connect([recorder](bool taken) { recorder->setTaken(taken); }));
        recorder->followWindowManager(windowManager);
        row->addWidget(recorder);
    } else {
        row->addWidget(text(QString::fromStdString(option_.shortcut() ? option_.shortcut()->text(nullptr) : std::string())));
    }
    into.addLayout(row);
    if (option_.isRefused()) {
        into.addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                   QString::fromStdString(FrontWindowOption::notPermittedHelp()), orange, true));
    }
}

void makeFolderAccessSettings(QBoxLayout& into, FolderAccess& access) {
    into.addWidget(text(uiText(localized("Folders New file may use"))));
    // An empty list still draws the Add button below, so the user can always add the first folder.
    if (access.folders().empty()) {
        into.addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                   uiText(localized("No folder yet. Until you add one, New file cannot create files.")), orange,
                                   true));
    }
    for (const auto& folder : access.folders()) {
        auto* row = new QHBoxLayout;
        // A path whose filename is empty, such as "/" or one ending in a separator, shows its
        // whole text; the tooltip always carries the full path.
        const QString name = QString::fromStdString(folder.filename().empty() ? folder.string() : folder.filename().string());
        auto* label = symbolLabel(QStringLiteral("folder"), name, ToolViews::Tint::text);
        label->setToolTip(QString::fromStdString(folder.string()));
        row->addWidget(label, 1);
        // The folder is captured by value, so the Remove button keeps its path after the list it
        // came from is rebuilt.
        row->addWidget(button(uiText(localized("Remove")), [&access, folder] { access.remove(folder); }));
        into.addLayout(row);
    }
    into.addWidget(button(uiText(localized("Add folder or disk…")), [&access] { access.add(); }), 0, Qt::AlignLeft);
}
}  // namespace

namespace NewFileViews {

StatusLine statusLine(Result result, bool hasAccess, bool waitsForSettings, const std::optional<std::string>& lastCreated,
                      const std::string& statusText) {
    // First: it is why nothing happens now, whatever else is so.
    if (waitsForSettings) return {waitingText(), true, localized("Requests wait: settings locked")};
    // A warning shows the check's own status text, with no brief.
    if (isWarning(result)) return {statusText, true};
    // Reached only when the result is not a warning, so a broken extension is named before missing
    // access.
    if (!hasAccess) return {localized("No folder access yet"), true};
    if (lastCreated) {
        // Only the first "%@" is replaced; a translation without one is shown unchanged. For
        // example "Last created: %@" with "Notes.txt" becomes "Last created: Notes.txt".
        std::string line = localized("Last created: %@");
        if (const auto at = line.find("%@"); at != std::string::npos) line.replace(at, 2, *lastCreated);
        return {line, false};
    }
    // Nothing to report: the check's text, not in the warning colour.
    return {statusText, false};
}

// Traced: no access with result working gives giveAccess; no access with result off gives
// fixButton, since a warning comes first; access, working and the front option off also gives
// fixButton, whose button may then be absent.
Control control(Result result, bool hasAccess, bool frontWindowOn) {
    if (!hasAccess && !isWarning(result)) return Control::giveAccess;
    if (isWarning(result) || !frontWindowOn) return Control::fixButton;
    return Control::newFile;
}

ViewPtr makeNewFileStatus(NewFileTool& tool) {
    return live(tool, [&tool](QVBoxLayout& layout, LiveView&) {
        const auto line = statusLine(tool.extensionCheck().result(), tool.folderAccess().hasAccess(), tool.waitsForSettings(),
                                     tool.lastCreated(), tool.extensionCheck().statusText());
        auto* label = new StatusLabel;
        label->setPlainText(QString::fromStdString(line.text), QString::fromStdString(line.brief));
        // The warning colour applies to the whole status, brief text included.
        if (line.warning) ToolViews::setTint(*label, orange);
        layout.addWidget(label);
    });
}

ViewPtr makeControl(NewFileTool& tool) {
    return live(tool, [&tool](QVBoxLayout& layout, LiveView&) {
        auto& check = tool.extensionCheck();
        QWidget* shown = nullptr;
        switch (control(check.result(), tool.folderAccess().hasAccess(), tool.frontWindow().isEnabled())) {
            case Control::giveAccess:
                shown = button(uiText(localized("Give access…")), [&tool] { tool.folderAccess().add(); });
                break;
            case Control::fixButton:
                shown = makeExtensionFixButton(check);
                break;
            case Control::newFile:
                shown = button(uiText(localized("New file…")), [&tool] { tool.frontWindow().run(); });
                shown->setToolTip(uiText(localized("New file in the front Files window")));
                break;
        }
        // The fixButton case gives null when the check offers no fix, and the control is then left
        // empty.
        if (shown) {
            // Every case here yields a push button; the cast only guards the footnote style.
            if (auto* b = qobject_cast<QPushButton*>(shown)) ToolViews::setTextStyle(*b, ToolViews::TextStyle::footnote);
            layout.addWidget(shown, 0, Qt::AlignRight);
        }
    });
}

ViewPtr makeMain(NewFileTool& tool) {
    return live(tool, [&tool](QVBoxLayout& layout, LiveView&) {
        auto& check = tool.extensionCheck();
        // 1. The extension.
        auto* extension = section();
        auto* row = topAlignedRow(*extension->content());
        // Not the first-run step, so a running check shows the clock symbol.
        extensionStatusColumn(*row, check, false);
        // The buttons on a row of their own under the status: beside it, in
        // French, they left the status a column too narrow for its lines.
        auto* buttons = topAlignedRow(*extension->content());
        buttons->addStretch(1);
        if (auto* fix = makeExtensionFixButton(check)) buttons->addWidget(fix);
        auto* again = button(uiText(localized("Test again")), [&check] { check.run(); });
        // Disabled while a check runs; it becomes enabled again only when a rebuild runs with
        // another result.
        again->setEnabled(check.result() != Result::checking);
        buttons->addWidget(again);
        layout.addWidget(extension);
        auto* footer = text(
            uiText(
                localized("Right-click on an empty spot in a Files window, or on a folder, and choose Pellomar Kit: New file.")),
            true);
        footer->setContentsMargins(8, 0, 8, 0);
        layout.addWidget(footer);
        // 2. Requests that wait for the settings, only while they do.
        if (tool.waitsForSettings()) {
            auto* waiting = section();
            waiting->content()->addWidget(symbolLabel(QStringLiteral("clock"), uiText(waitingText()), orange));
            layout.addWidget(waiting);
        }
        // 3. Folder access, only without it.
        if (!tool.folderAccess().hasAccess()) {
            auto* folders = section();
            auto* folderRow = topAlignedRow(*folders->content());
            folderRow->addWidget(
                symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), uiText(localized("No folder access yet")), orange),
                1);
            folderRow->addWidget(button(uiText(localized("Give access…")), [&tool] { tool.folderAccess().add(); }), 0,
                                 Qt::AlignTop);
            layout.addWidget(folders);
        }
        // 4. The front-window option, only while it is on.
        if (tool.frontWindow().isEnabled()) {
            auto* front = section();
            auto* frontRow = new QHBoxLayout;
            frontRow->addWidget(text(uiText(localized("New file in the front Files window"))), 1, Qt::AlignVCenter);
            frontRow->addWidget(button(uiText(localized("New file…")), [&tool] { tool.frontWindow().run(); }));
            front->content()->addLayout(frontRow);
            layout.addWidget(front);
        }
        layout.addStretch(1);
    });
}

ViewPtr makeNewFileSettings(NewFileTool& tool) {
    // One refresh serves both callbacks, since trust, the front-window permission and the window
    // manager can change while the program sits in the background.
    auto refresh = [&tool] {
        tool.assist().refreshTrust();
        tool.frontWindow().refreshPermission();
        tool.windowManager().refresh();
    };
    return live(
        tool,
        [&tool](QVBoxLayout& layout, LiveView&) {
            auto& assist = tool.assist();
            // 1. Folder grants, in the confined build only.
            if (tool.folderAccess().isNeeded()) {
                auto* folders = section();
                makeFolderAccessSettings(*folders->content(), tool.folderAccess());
                layout.addWidget(folders);
            }
            // 2. The key-press options.
            auto* options = section();
            auto& optionsLayout = *options->content();
            optionsLayout.addWidget(directRenameOption(assist));
            optionsLayout.addWidget(option(
                assist.pasteViaFinder(), uiText(localized("Paste via Files (Ctrl+Z works)")),
                uiText(localized("Paste here on an empty spot lets Files move the files, so Ctrl+Z undoes it. Uses the same key "
                                 "presses. On another folder Pellomar Kit moves the files itself.")),
                assistSetter(assist, &FinderAssist::setPasteViaFinder)));
            // The warning shows only when at least one key-press option is on and the assist is
            // not trusted; with both options off it stays hidden.
            if ((assist.directRename() || assist.pasteViaFinder()) && !assist.isTrusted()) {
                optionsLayout.addWidget(
                    symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                uiText(localized("Key presses need an X11 session with the XTEST extension, "
                                                 "which this session does not offer. Until then these options "
                                                 "do nothing.")),
                                orange, true));
            }
            layout.addWidget(options);
            // 3. The front-window option.
            auto* front = section();
            makeFrontWindowSettings(*front->content(), tool.frontWindow(), tool.keyboardLayout(), tool.windowManager());
            layout.addWidget(front);
            layout.addStretch(1);
        },
        refresh, refresh);
}

ViewPtr makeOnboardingStep(NewFileTool& tool) {
    return live(
        tool,
        [&tool](QVBoxLayout& layout, LiveView&) {
            auto& check = tool.extensionCheck();
            // Wider spacing than the cards' 10 points, since the first-run step has no cards to
            // group its parts.
            layout.setSpacing(16);
            // 1. Folder access, in the confined build only.
            if (tool.folderAccess().isNeeded()) {
                auto* row = topAlignedRow(layout);
                if (tool.folderAccess().hasAccess()) {
                    row->addWidget(
                        symbolLabel(QStringLiteral("checkmark.circle.fill"), uiText(localized("Folder access given")), green), 1);
                } else {
                    row->addWidget(symbolLabel(QStringLiteral("folder.badge.plus"),
                                               uiText(localized("Give New file access to your home folder, so it can create "
                                                                "files there.")),
                                               ToolViews::Tint::text),
                                   1);
                    row->addWidget(button(uiText(localized("Give access…")), [&tool] { tool.folderAccess().add(); }), 0,
                                   Qt::AlignTop);
                }
                auto* divider = new QFrame;
                divider->setFrameShape(QFrame::HLine);
                layout.addWidget(divider);
            }
            // 2. What it takes.
            layout.addWidget(
                text(uiText(localized("New file works through an extension of Files that is installed once. Below you "
                                      "see whether it works and, if it does not, what to do."))));
            // 3. The extension's state.
            auto* row = topAlignedRow(layout);
            // The first-run flag keeps the triangle while a check runs, in the secondary tint.
            extensionStatusColumn(*row, check, true);
            if (auto* fix = makeExtensionFixButton(check)) row->addWidget(fix, 0, Qt::AlignTop);
            // 4. It can wait.
            if (check.result() != Result::working) {
                layout.addWidget(text(uiText(localized("You can skip this and finish it later from the panel.")), true));
            }
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            layout.addWidget(divider);
            // 5. Direct rename.
            layout.addWidget(directRenameOption(tool.assist()));
            layout.addStretch(1);
        },
        [&tool] { tool.extensionCheck().run(); },
        [&tool] {
            // On return to the foreground the check runs again and trust is re-read.
            tool.extensionCheck().run();
            tool.assist().refreshTrust();
        });
}

std::optional<fs::path> chooseFolder(const fs::path& startIn) {
    QFileDialog dialog(nullptr, uiText(localized("Choose the folder where New file may create files. Your home folder covers "
                                                 "everything in it.")));
    // Qt's own dialog is used, which is where the Accept label and the folder-only options below
    // take effect.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setLabelText(QFileDialog::Accept, uiText(localized("Give access")));
    // An empty start path leaves the dialog in its default folder.
    if (!startIn.empty()) dialog.setDirectory(QString::fromStdString(startIn.string()));
    dialog.raise();
    dialog.activateWindow();
    // exec blocks until the dialog closes; a cancel or an empty selection gives none.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // The dialog's own text of the path; the file system takes it as the local encoding.
    return fs::path(QFile::encodeName(dialog.selectedFiles().front()).toStdString());
}

std::optional<FileKind> chooseKind(const std::vector<FileKind>& kinds) {
    QMenu menu;
    QMimeDatabase mimes;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // A separator goes only between neighbours of different groups, so kinds must come sorted
        // by group: groups A, A, B, A give two separators.
        if (i > 0 && kinds[i].group != kinds[i - 1].group) menu.addSeparator();
        // The name "x." plus the extension lets the MIME database match on the extension alone,
        // without reading any file.
        const auto type = mimes.mimeTypeForFile(QStringLiteral("x.") + QString::fromStdString(kinds[i].fileExtension),
                                                QMimeDatabase::MatchExtension);
        // The icon falls back from the type's own icon to its generic icon, then to plain text.
        QIcon icon = QIcon::fromTheme(
            type.iconName(), QIcon::fromTheme(type.genericIconName(), QIcon::fromTheme(QStringLiteral("text-x-generic"))));
        auto* action = menu.addAction(icon, QString::fromStdString(kinds[i].displayName));
        // The index into `kinds` rides on the action, so the choice is mapped back without
        // comparing titles.
        action->setData(static_cast<int>(i));
    }
    // The program's own titled windows step aside, so only the menu comes up.
    std::vector<QPointer<QWidget>> hidden;
    // Only visible, titled, plain windows are hidden; the list holds guarded pointers for putting
    // them back.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Window && !window->windowTitle().isEmpty()) {
            hidden.emplace_back(window);
            window->hide();
        }
    }
    // exec blocks until the menu closes and answers null when it is dismissed without a choice.
    QAction* chosen = menu.exec(QCursor::pos());
    for (const auto& window : hidden) {
        // A window deleted while the menu was open reads null and is skipped.
        if (!window) continue;
        // The windows come back without taking activation and are lowered; the attribute is reset
        // afterwards so later shows activate as usual.
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->show();
        window->lower();
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    if (!chosen) return std::nullopt;
    // at() checks the stored index against the kinds that built the menu.
    return kinds.at(static_cast<std::size_t>(chosen->data().toInt()));
}

const AppLookup& noAppLookup() {
    struct None final : AppLookup {
        bool isInstalled(const std::string&) const override { return false; }
        std::vector<std::string> editors(const std::string&) const override { return {}; }
    };
    // One function-local instance for the whole run, so the returned reference stays valid after
    // the call.
    static const None none;
    return none;
}

}  // namespace NewFileViews
