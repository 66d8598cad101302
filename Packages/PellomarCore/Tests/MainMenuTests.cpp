/*
 * Drives the main menu under Qt with real windows and simulated keys. It checks that key
 * equivalents reach the menu's callbacks and the other-application hooks from a focused window,
 * and that editing keys act on the focused widget. Ctrl+H hides the program's windows, and Ctrl+M
 * minimizes an ordinary window but not the tray panel. The menu bar's titles and the About window
 * must match the localized texts and the metadata file. A last test checks that subscriptions kept
 * with a widget end when the widget is destroyed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/UI/MainMenu.h"
#include "PellomarCore/UI/MenuBarPanelController.h"
#include "ScopedEnv.h"

namespace {

// How many times each menu callback ran, so a test can tell which one a key reached.
struct Counts {
    int settings = 0, help = 0, report = 0, quit = 0;
};

// Counts calls to the other-application hooks instead of acting on other programs' windows.
struct RecordingOthers : OtherApplications {
    int hidden = 0, shown = 0;
    void hideOthers() override { ++hidden; }
    void showAll() override { ++shown; }
};

// The program's menu over counting actions, one per test.
struct Menu {
    Counts counts;
    RecordingOthers others;
    // The callbacks capture this and write into counts, so a Menu must stay at the address where
    // it was built.
    MainMenu menu{
        {[this] { ++counts.settings; }, [this] { ++counts.help; }, [this] { ++counts.report; }, [this] { ++counts.quit; }},
        &others};
};

// A window of the program with a text field, active and focused.
struct Window {
    QWidget window;
    // The layout reparents the field into window, which then owns and deletes it.
    QLineEdit* field = new QLineEdit;
    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        window.show();
        window.activateWindow();
        field->setFocus();
        // Lets the show, activation and focus requests take effect before a test sends keys.
        QApplication::processEvents();
    }
};

TEST(MainMenu, KeyEquivalentsReachTheDelegateFromAnyWindow) {
    Menu menu;
    Window w;
    QTest::keyClick(w.field, Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(w.field, Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(w.field, Qt::Key_Q, Qt::ControlModifier);
    // Ctrl+Alt+H goes to hideOthers, while plain Ctrl+H hides the program's own windows, as a
    // later test shows.
    QTest::keyClick(w.field, Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(menu.counts.settings, 1);
    EXPECT_EQ(menu.counts.help, 1);
    EXPECT_EQ(menu.counts.quit, 1);
    EXPECT_EQ(menu.others.hidden, 1);
    // Items without a tested key are found by their titles, including the ellipsis character.
    menu.menu.action("Report a problem…")->trigger();
    menu.menu.action("Show All")->trigger();
    EXPECT_EQ(menu.counts.report, 1);
    EXPECT_EQ(menu.others.shown, 1);
    // A plain key still types.
    QTest::keyClicks(w.field, "abc");
    // Keys without a modifier are not taken by the menu, so the field still receives them.
    EXPECT_EQ(w.field->text(), "abc");
}

TEST(MainMenu, EditingKeysActOnTheFocusedField) {
    Menu menu;
    Window w;
    QTest::keyClicks(w.field, "hello");
    QTest::keyClick(w.field, Qt::Key_Z, Qt::ControlModifier);
    // One Ctrl+Z undoes the whole typed run and leaves the field empty; Ctrl+Shift+Z then restores
    // it.
    EXPECT_EQ(w.field->text(), "");
    QTest::keyClick(w.field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.field->text(), "hello");
    QTest::keyClick(w.field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.field->selectedText(), "hello");
}

// The focused widget keeps the editing keys it uses itself: a time field and a
// selectable label copy their selection, which the menu's Copy (for plain text
// fields) would not reach.
TEST(MainMenu, EditingKeysReachTheFocusedTimeFieldAndSelectableLabel) {
    Menu menu;
    QWidget window;
    auto* time = new QTimeEdit(QTime(13, 45));
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* label = new QLabel(QStringLiteral("pellomar --version"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(time);
    layout->addWidget(label);
    window.show();
    window.activateWindow();
    time->setFocus();
    QApplication::processEvents();

    // Cleared first, so the text checked afterwards must come from this copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(time, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(time, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "13:45");

    label->setFocus();
    QApplication::processEvents();
    QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "pellomar --version");
    // A key equivalent no widget uses still reaches the menu.
    QTest::keyClick(label, Qt::Key_Comma, Qt::ControlModifier);
    // The settings callback runs once, from Ctrl+Comma pressed on the label.
    EXPECT_EQ(menu.counts.settings, 1);
}

TEST(MainMenu, CtrlHHidesTheProgramsWindows) {
    Menu menu;
    Window w;
    QTest::keyClick(w.field, Qt::Key_H, Qt::ControlModifier);
    // Ctrl+H hides the window rather than minimizing it, so the check is on visibility.
    EXPECT_FALSE(w.window.isVisible());
}

TEST(MainMenu, CtrlMMinimizesTitledWindowsButLeavesThePanelAlone) {
    Menu menu;
    NotificationCenter center;
    MenuBarPanelController panel(center);
    auto content = std::make_unique<QWidget>();
    auto* field = new QLineEdit(content.get());
    // With no button, the panel opens with the content, which it now owns.
    panel.toggle(nullptr, std::move(content));
    panel.panelWindow()->activateWindow();
    field->setFocus();
    QApplication::processEvents();
    QTest::keyClick(field, Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(panel.panelWindow()->isMinimized());
    EXPECT_TRUE(panel.panelWindow()->isVisible());
    // The panel is hidden before the ordinary window is made, so the next Ctrl+M goes to that
    // window.
    panel.hide();

    Window w;
    QTest::keyClick(w.field, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(w.window.isMinimized());
}

TEST(MainMenu, FourMenusWithLocalizedTitlesAndTheProductNameAsIs) {
    Menu menu;
    auto bar = menu.menu.menuBar();
    ASSERT_TRUE(bar);
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    // Titles are made at install time, in the language then in use (English here).
    EXPECT_EQ(titles, (QStringList{"Pellomar Kit", "Edit", "Window", "Help"}));
    const auto items = bar->actions().first()->menu()->actions();
    // The first menu has nine items, separators included. Item 1 is a separator and item 2 is
    // Settings with Ctrl+Comma.
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[2]->text(), "Settings…");
    EXPECT_EQ(items[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_TRUE(items[1]->isSeparator());

    Localization::setLanguage("fr");
    EXPECT_EQ(Bundle::module("PellomarCore").localized("Bring All to Front"), "Tout ramener au premier plan");
    // The language is reset after the French lookup, so the change does not reach later tests.
    Localization::setLanguage("");
}

// The About window says what the program's metadata says, each line whole,
// and leaves out what it does not say; it is wide enough for its title.
TEST(MainMenu, TheAboutWindowShowsTheProgramsMetadata) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Info.json"));
    const struct {
        const char* json;
        QStringList lines;  // the texts shown under the name, in order
    } cases[] = {
        {R"({"name": "Pellomar Kit", "version": "2.3", "summary": "Small conveniences for the desktop, from the system tray",
             "website": "https://pellomar.org", "copyright": "© 2026 Pellomar", "license": "LicenseRef-proprietary"})",
         {"Version 2.3", "Small conveniences for the desktop, from the system tray", "https://pellomar.org", "© 2026 Pellomar",
          "Proprietary software: all rights reserved"}},
        {R"({"name": "Pellomar Kit", "version": "2.3", "license": "GPL-3.0-or-later"})",
         {"Version 2.3", "Licence: GPL-3.0-or-later"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        QFile out(file);
        // Truncate, so the second, shorter JSON does not keep the tail of the first.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.json);
        out.close();
        // Set before the Menu is made and kept for the whole iteration.
        const ScopedEnv info("PELLOMAR_INFO_FILE", file.toStdString());
        Menu menu;
        const auto items = menu.menu.menuBar()->actions().first()->menu()->actions();
        ASSERT_EQ(items[0]->text(), "About Pellomar Kit");
        items[0]->trigger();
        QWidget* about = menu.menu.aboutWindow();
        ASSERT_TRUE(about && about->isVisible());
        EXPECT_EQ(about->windowTitle(), "About Pellomar Kit");
        // The window must be at least 150 pixels wider than the text of its title.
        EXPECT_GE(about->width(), about->fontMetrics().horizontalAdvance(about->windowTitle()) + 150);
        QStringList lines;
        for (QLabel* label : about->findChildren<QLabel*>()) {
            // Empty labels and the one named "name" are skipped; the others must give the expected
            // lines in order.
            if (label->text().isEmpty() || label->objectName() == QStringLiteral("name")) continue;
            // A rich-text label keeps only the text between its first ">" and the next "<", so a
            // link's markup is stripped to its shown text.
            lines << (label->textFormat() == Qt::RichText ? label->text().section(u'>', 1).section(u'<', 0, 0) : label->text());
            // Each label must be at least as tall as its text needs at its width, so a wrapped
            // line is not cut off.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
        EXPECT_EQ(lines, c.lines);
        // With PELLOMAR_SHOTS_DIR set, a picture of it for a person to look at.
        if (const QString shots = qEnvironmentVariable("PELLOMAR_SHOTS_DIR"); !shots.isEmpty())
            about->grab().save(QStringLiteral("%1/about-%2.png").arg(shots).arg(&c - cases));
        about->close();
    }
}

}  // namespace

#include "PellomarCore/UI/Views.h"

namespace {

// Both subscriptions fire while the widget lives. Destroying the widget, which has a layout and a
// field as children, ends both of them.
TEST(Views, SubscriptionsKeptByAWidgetWithChildrenEndWithIt) {
    Signal<> changed;
    int calls = 0;
    {
        auto widget = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(widget.get());
        layout->addWidget(new QLineEdit);
        keepWithWidget(*widget, changed.connect([&] { ++calls; }));
        keepWithWidget(*widget, changed.connect([&] { ++calls; }));
        changed.emit();
        EXPECT_EQ(calls, 2);
    }
    changed.emit();
    EXPECT_EQ(calls, 2);
    // No listener is left on the signal once the widget is gone.
    EXPECT_EQ(changed.listenerCount(), 0u);
}

}  // namespace
