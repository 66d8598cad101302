#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "WindowsExtrasTool/UI/ShortcutGuideTool.h"
#include "WindowsExtrasTool/UI/ShortcutGuideView.h"

namespace {

TEST(ShortcutGuideToolTest, StatusCountsTheRowsAndTheButtonOpensTheGuide) {
    TestServices test;
    NotificationCenter& notifications = test.notifications;
    ShortcutGuideTool tool(test.services);
    EXPECT_EQ(qobject_cast<StatusLabel*>(tool.makeStatus().get())->plainText(),
              QStringLiteral("50 shortcuts, Windows next to Linux"));
    std::vector<std::string> order;
    auto hide = notifications.observe(ShellNotifications::pellomarHidePanel, [&](const std::any&) { order.push_back("hide"); });
    auto open = notifications.observe(ShellNotifications::pellomarOpenMain, [&](const std::any& object) {
        const auto* id = std::any_cast<std::string>(&object);
        order.push_back("open " + (id ? *id : std::string("?")));
    });
    ViewPtr control = tool.makeControl();
    static_cast<QAbstractButton*>(control.get())->click();
    EXPECT_EQ(order, (std::vector<std::string>{"hide", "open shortcutGuide"}));
}

TEST(ShortcutGuideViewTest, ShowsSectionsOfTheMatchingRowsOrTheEmptyText) {
    ShortcutGuideView view;
    view.show();
    EXPECT_EQ(view.shownSections().size(), 6u);
    const auto rowWidgets = [&view] { return view.list()->widget()->findChildren<QWidget*>(QStringLiteral("shortcutRow")); };
    const auto built = rowWidgets();
    view.setQuery(QStringLiteral("delete"));
    const auto sections = view.shownSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, QStringLiteral("Text and navigation"));
    EXPECT_EQ(sections[0].rows.size(), 2u);
    EXPECT_EQ(sections[1].title, QStringLiteral("Files and File Explorer"));
    ASSERT_EQ(sections[1].rows.size(), 2u);
    EXPECT_EQ(sections[1].rows[0], QStringLiteral("Move to the Trash: Windows Delete, Linux Delete"));
    EXPECT_FALSE(view.emptyText()->isVisible());
    view.setQuery(QStringLiteral("zzz"));
    EXPECT_TRUE(view.emptyText()->isVisible());
    EXPECT_FALSE(view.list()->isVisible());
    EXPECT_TRUE(view.shownSections().empty());
    // Typing shows and hides the rows built once; it never builds them again.
    view.setQuery(QString());
    EXPECT_EQ(rowWidgets(), built);
    std::size_t shown = 0;
    for (const auto& section : view.shownSections()) shown += section.rows.size();
    EXPECT_EQ(shown, 50u);
}

TEST(ShortcutGuideViewTest, TheSearchFieldHasTheFocusWhenShown) {
    ShortcutGuideView view;
    view.show();
    QApplication::setActiveWindow(&view);
    EXPECT_EQ(QApplication::focusWidget(), view.searchField());
}

}  // namespace
