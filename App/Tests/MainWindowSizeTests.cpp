// The main window at its minimum size, as a window manager gives it when it
// un-maximises the window or snaps it to half a screen: over the program's
// real tools, in every shipped language, every tab is in view, and every card
// of every tab and every page of the detail pane reads whole.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTabBar>

#include "App/AppDelegate.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/MainView.h"
#include "PellomarCore/UI/MainWindowController.h"
#include "PellomarCore/UI/WindowKit.h"

namespace {

// Every text of a column that its room cuts: a widget reaching past the
// column's visible width, a wrapped label shorter than its lines, a label or
// button narrower than its text, a tile shorter than its title or with a word
// wider than its title.
QStringList cut(QWidget& column, QWidget& visible) {
    QStringList out;
    const int right = visible.mapTo(&column, QPoint(visible.width(), 0)).x();
    const auto past = [&](QWidget& widget) { return widget.mapTo(&column, QPoint(widget.width(), 0)).x() > right; };
    for (QLabel* label : column.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&column) || label->text().isEmpty()) continue;
        if (past(*label)) out << QStringLiteral("past the edge: ") + label->text();
        if (label->wordWrap() && label->heightForWidth(label->contentsRect().width()) > label->contentsRect().height() + 1)
            out << QStringLiteral("too short: ") + label->text();
        if (!label->wordWrap() && label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width() + 1)
            out << QStringLiteral("too narrow: ") + label->text();
    }
    // Tile has no meta-object of its own: findChildren would take any button for one.
    for (QAbstractButton* button : column.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&column)) continue;
        auto* tile = dynamic_cast<WindowKit::Tile*>(button);
        if (!tile) {
            if (button->text().isEmpty()) continue;
            if (past(*button)) out << QStringLiteral("button past the edge: ") + button->text();
            if (button->width() < button->sizeHint().width()) out << QStringLiteral("button too narrow: ") + button->text();
            continue;
        }
        if (past(*tile)) out << QStringLiteral("tile past the edge: ") + tile->text();
        if (tile->height() < tile->sizeHint().height() || tile->widestWord(tile->font()) > WindowKit::Tile::titleWidth)
            out << QStringLiteral("tile cut: ") + tile->text();
    }
    return out;
}

TEST(MainWindowAtItsMinimumSize, EveryCardOfEveryTabReadsWholeInEveryLanguage) {
    for (const char* language : {"en", "nl", "fr"}) {
        SCOPED_TRACE(language);
        Localization::setLanguage(language);
        TestServices test;
        ToolRegistry registry(AppDelegate::tools(test.services, {}), test.services.sharedDefaults);
        for (PellomarTool* tool : registry.tools()) registry.setEnabled(true, tool->id());
        MainWindowController main(registry, MainActions{[] {}, [] {}, [] {}, [] {}}, test.services.notifications);
        main.show();
        QWidget& window = *main.window();
        // The minimum the window asks for where the screen is large enough.
        window.resize(MainView::minimumWidth, 600);
        QApplication::processEvents();
        ASSERT_EQ(window.size(), QSize(1000, 600));
        QWidget* column = window.findChild<QWidget*>(QStringLiteral("middleColumn"));
        auto* tabs = window.findChild<QTabBar*>(QStringLiteral("sectionPicker"));
        ASSERT_TRUE(column && tabs);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(tab))) << "tab out of view: " << tabs->tabText(tab).toStdString();
        }
        for (int tab = 0; tab < tabs->count(); ++tab) {
            SCOPED_TRACE(tabs->tabText(tab).toStdString());
            tabs->setCurrentIndex(tab);
            QApplication::processEvents();
            QApplication::processEvents();
            auto* scroll = column->findChild<QScrollArea*>();
            ASSERT_TRUE(scroll);
            const QStringList problems = cut(*column, *scroll->viewport());
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        }
        // The detail pane with each tool's page, and the help page: its page
        // may scroll down, never sideways.
        QWidget* pane = window.findChild<QWidget*>(QStringLiteral("detailPane"));
        auto* view = window.findChild<MainView*>();
        ASSERT_TRUE(pane && view);
        std::vector<std::string> pages{"help"};
        for (PellomarTool* tool : registry.tools()) pages.push_back(tool->id());
        for (const std::string& page : pages) {
            SCOPED_TRACE(page);
            main.show(page);
            QApplication::processEvents();
            QApplication::processEvents();
            auto* scroll = qobject_cast<QScrollArea*>(view->detailPage());
            ASSERT_TRUE(scroll);
            const QStringList problems = cut(*pane, *scroll->viewport());
            EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        }
        window.close();
    }
    Localization::setLanguage("");
}

}  // namespace
