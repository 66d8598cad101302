#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <algorithm>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "TestRegistry.h"

namespace {

struct ViewFixture {
    std::unique_ptr<HomePanelView> makeView() {
        auto view = std::make_unique<HomePanelView>(
            *tools.registry, QStringLiteral("1.2"), [this] { calls.push_back("main"); }, [this] { calls.push_back("help"); },
            [this] { calls.push_back("settings"); }, [this] { calls.push_back("report"); }, [this] { calls.push_back("quit"); });
        view->adjustSize();
        return view;
    }
    TestRegistry tools;
    std::vector<std::string> calls;
};

// The ids of the rows on screen, top to bottom.
std::vector<std::string> shownRows(const QWidget& view) {
    std::vector<std::pair<int, std::string>> rows;
    for (auto* w : view.findChildren<QWidget*>()) {
        if (!w->objectName().startsWith(QLatin1String("ToolRow:")) || !w->isVisibleTo(&view)) continue;
        rows.emplace_back(w->mapTo(&view, QPoint(0, 0)).y(), w->objectName().mid(8).toStdString());
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> ids;
    for (auto& r : rows) ids.push_back(r.second);
    return ids;
}

std::vector<std::string> tabs(const QTabBar* picker) {
    std::vector<std::string> out;
    for (int i = 0; i < picker->count(); ++i) out.push_back(picker->tabText(i).toStdString());
    return out;
}

TEST(HomePanelView, OneShownCategoryListsItsToolsWithoutAPicker) {
    ViewFixture f;
    f.tools.enableOnly({"windowSnap", "keepAwake", "showDesktop"});
    auto view = f.makeView();
    view->show();
    EXPECT_EQ(view->picker(), nullptr);
    EXPECT_EQ(shownRows(*view), (std::vector<std::string>{"keepAwake", "showDesktop", "windowSnap"}));
    EXPECT_EQ(view->width(), 300);
}

TEST(HomePanelView, TwoCategoriesGetAPickerInTabOrderThatKeepsTheHeight) {
    ViewFixture f;
    f.tools.enableOnly({"newFile", "keepAwake", "shortcutGuide", "showDesktop", "windowSnap"});
    f.tools.registry->move(ToolCategory::system, -2);
    auto view = f.makeView();
    view->show();
    ASSERT_NE(view->picker(), nullptr);
    EXPECT_EQ(tabs(view->picker()), (std::vector<std::string>{"System", "Finder"}));
    EXPECT_EQ(shownRows(*view), (std::vector<std::string>{"keepAwake", "shortcutGuide", "showDesktop", "windowSnap"}));
    const int height = view->heightForWidth(300) > 0 ? view->heightForWidth(300) : view->sizeHint().height();

    view->picker()->setCurrentIndex(1);  // as the user's click does
    EXPECT_EQ(f.tools.registry->selectedCategory(), ToolCategory::finder);
    EXPECT_EQ(shownRows(*view), (std::vector<std::string>{"newFile"}));
    const int after = view->heightForWidth(300) > 0 ? view->heightForWidth(300) : view->sizeHint().height();
    EXPECT_EQ(after, height) << "the shorter list keeps the taller one's room";

    // The view follows the registry while it is open.
    f.tools.registry->setEnabled(true, "shelf");
    QCoreApplication::processEvents();
    ASSERT_NE(view->picker(), nullptr);
    EXPECT_EQ(tabs(view->picker()), (std::vector<std::string>{"System", "Finder", "Files"}));
    EXPECT_EQ(view->picker()->currentIndex(), 1);
}

TEST(HomePanelView, NothingShownGivesTheEmptyState) {
    for (bool hideInstead : {false, true}) {
        ViewFixture f;
        if (hideInstead) {
            f.tools.enableOnly({"newFile", "shelf"});
            f.tools.registry->setHidden(true, ToolCategory::finder);
            f.tools.registry->setHidden(true, ToolCategory::files);
        } else {
            f.tools.enableOnly({});
        }
        auto view = f.makeView();
        auto* text = view->findChild<QLabel*>(QStringLiteral("emptyText"));
        auto* open = view->findChild<QPushButton*>(QStringLiteral("openSettings"));
        ASSERT_TRUE(text && open) << hideInstead;
        EXPECT_EQ(text->text(), QStringLiteral("Nothing to show."));
        EXPECT_EQ(open->text(), QStringLiteral("Open Settings"));
        EXPECT_TRUE(shownRows(*view).empty());
        open->click();
        EXPECT_EQ(f.calls, (std::vector<std::string>{"settings"}));
    }
}

TEST(HomePanelView, AHiddenSelectionShowsTheFirstShownCategory) {
    ViewFixture f;
    f.tools.enableOnly({"newFile", "shelf", "keepAwake"});
    f.tools.registry->setSelectedCategory(ToolCategory::files);
    f.tools.registry->setHidden(true, ToolCategory::files);
    auto view = f.makeView();
    view->show();
    ASSERT_NE(view->picker(), nullptr);
    EXPECT_EQ(tabs(view->picker()), (std::vector<std::string>{"Finder", "System"}));
    EXPECT_EQ(view->picker()->currentIndex(), 0);
    EXPECT_EQ(shownRows(*view), (std::vector<std::string>{"newFile"}));
    EXPECT_EQ(f.tools.registry->selectedCategory(), ToolCategory::files) << "the choice comes back when shown again";
}

TEST(HomePanelView, FooterButtonsAreLocalizedAndCallTheirActions) {
    Localization::setLanguage("nl");
    ViewFixture f;
    auto view = f.makeView();
    std::vector<std::pair<int, QAbstractButton*>> buttons;
    for (auto* b : view->findChildren<QAbstractButton*>()) {
        if (b->objectName().startsWith(QLatin1String("PanelButton:")))
            buttons.emplace_back(b->mapTo(view.get(), QPoint()).y(), b);
    }
    std::sort(buttons.begin(), buttons.end());
    std::vector<std::string> titles;
    for (auto& [y, b] : buttons) {
        titles.push_back(b->text().toStdString());
        b->click();
    }
    Localization::setLanguage("");
    EXPECT_EQ(titles, (std::vector<std::string>{"Open Pellomar Kit", "Help", "Instellingen…", "Meld een probleem…",
                                                "Stop Pellomar Kit"}));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"main", "help", "settings", "report", "quit"}));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("product"))->text(), QStringLiteral("Pellomar Kit"));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("version"))->text(), QStringLiteral("Versie 1.2"));
}

TEST(HomePanelView, OutsideTextIsShownAsPlainText) {
    ViewFixture f;
    f.tools.enableOnly({"keepAwake"});
    auto view = f.makeView();
    int checked = 0;
    for (auto* label : view->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->objectName() == QLatin1String("control")) continue;  // symbols; the tool's own view
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 3);  // product, version, tool name
}

TEST(StatusLabel, ALongStatusIsCutInTheMiddleOnTwoLines) {
    StatusLabel label;
    const QString text = QStringLiteral("Begins here ") + QString(40, u'm') + QStringLiteral(" and ends there");
    label.setPlainText(text);
    label.resize(120, 100);
    const QString shown = label.shownText(120);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Begins"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("there"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LT(shown.size(), text.size());
    EXPECT_EQ(label.heightForWidth(120), 2 * label.fontMetrics().lineSpacing());

    // Given the height of one line only, it is cut to fit that one line.
    label.resize(120, label.fontMetrics().lineSpacing());
    const QString oneLine = label.shownText();
    EXPECT_TRUE(oneLine.endsWith(QStringLiteral("there"))) << oneLine.toStdString();
    EXPECT_LT(oneLine.size(), shown.size());

    label.setPlainText(QStringLiteral("Short"));
    EXPECT_EQ(label.shownText(120), QStringLiteral("Short"));
    EXPECT_EQ(label.heightForWidth(120), label.fontMetrics().lineSpacing());
}

}  // namespace
