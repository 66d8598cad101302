/*
 * Checks the shortcut guide tool, its view and its rows as real Qt widgets. The tool's status text
 * counts the rows. Its control, when clicked, posts a hide-panel notification and then an
 * open-main notification that carries the guide's id. The view filters its sections by a query and
 * switches between the list and an empty text. Each row's height follows its tallest wrapped text,
 * and each text is painted in its own column in the palette's colours.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <algorithm>

#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "WindowsExtrasTool/UI/ShortcutGuideRow.h"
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
        // The pointer form of std::any_cast gives null instead of throwing when the payload is not
        // a std::string, so a wrong payload is recorded as "open ?" and fails the comparison
        // below.
        const auto* id = std::any_cast<std::string>(&object);
        order.push_back("open " + (id ? *id : std::string("?")));
    });
    ViewPtr control = tool.makeControl();
    static_cast<QAbstractButton*>(control.get())->click();
    // Order matters: the panel must be asked to hide before the main window is opened with the
    // guide's id.
    EXPECT_EQ(order, (std::vector<std::string>{"hide", "open shortcutGuide"}));
}

TEST(ShortcutGuideViewTest, ShowsSectionsOfTheMatchingRowsOrTheEmptyText) {
    ShortcutGuideView view;
    view.show();
    // With no query every section is shown.
    EXPECT_EQ(view.shownSections().size(), 6u);
    // The lambda reads the row widgets again on each call, so comparing two calls checks that the
    // same widget pointers are still there rather than new ones.
    const auto rowWidgets = [&view] { return view.list()->widget()->findChildren<QWidget*>(QStringLiteral("shortcutRow")); };
    const auto built = rowWidgets();
    // "delete" matches four rows, two in each of two sections, which keep their order in the
    // guide.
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
    // A query with no match hides the list and shows the empty text instead.
    EXPECT_TRUE(view.emptyText()->isVisible());
    EXPECT_FALSE(view.list()->isVisible());
    EXPECT_TRUE(view.shownSections().empty());
    // Typing shows and hides the rows built once; it never builds them again.
    view.setQuery(QString());
    EXPECT_EQ(rowWidgets(), built);
    std::size_t shown = 0;
    for (const auto& section : view.shownSections()) shown += section.rows.size();
    // Clearing the query brings back all fifty rows counted in the status text.
    EXPECT_EQ(shown, 50u);
}

TEST(ShortcutGuideViewTest, TheSearchFieldHasTheFocusWhenShown) {
    ShortcutGuideView view;
    view.show();
    QApplication::setActiveWindow(&view);
    EXPECT_EQ(QApplication::focusWidget(), view.searchField());
}

// A row is as tall as the tallest of its three texts would be as a wrapping
// label in its column, at any width and again once its font has changed.
TEST(ShortcutGuideRowTest, IsAsTallAsItsTallestTextWrappedInItsColumn) {
    const QString action = QStringLiteral("Move the window to the left or right half of the screen");
    const QString windows = QStringLiteral("Win+\u2190");
    const QString desktop = QStringLiteral("Super+\u2190 / Super+\u2192, or drag it to the edge");
    ShortcutGuideRow row(ShortcutGuideRow::Kind::shortcut, action, windows, desktop);
    const auto labelHeight = [](const QString& text, const QFont& font, int width) {
        QLabel label(text);
        label.setWordWrap(true);
        label.setFont(font);
        return label.heightForWidth(width);
    };
    const auto expected = [&](int width) {
        QFont medium = row.font();
        medium.setWeight(QFont::Medium);
        // The action column gets what is left of the width after both key columns, their spacings
        // and 24 more pixels, so only the action text wraps differently as the row narrows.
        const int fixed = 2 * (ShortcutGuideRow::keysColumnWidth + ShortcutGuideRow::spacing) + 24;
        return std::max({labelHeight(action, row.font(), width - fixed),
                         labelHeight(windows, row.font(), ShortcutGuideRow::keysColumnWidth),
                         labelHeight(desktop, medium, ShortcutGuideRow::keysColumnWidth)}) +
               6;
    };
    for (int width : {360, 460, 1400}) EXPECT_EQ(row.heightForWidth(width), expected(width)) << width;
    // At 360 the long action text wraps onto more lines than at 1400, so the row is taller.
    EXPECT_GT(row.heightForWidth(360), row.heightForWidth(1400));

    const int before = row.heightForWidth(460);
    QFont larger = row.font();
    // QFont::pixelSize() is -1 for a font set in points, so the size actually in use is read
    // through QFontInfo before doubling it.
    larger.setPixelSize(2 * QFontInfo(larger).pixelSize());
    row.setFont(larger);
    EXPECT_GT(row.heightForWidth(460), before);
    for (int width : {360, 460, 1400}) EXPECT_EQ(row.heightForWidth(width), expected(width)) << width;
}

// The key columns keep their width at the row's far end (the near end, right
// to left), and each text is painted in its column in the palette's current
// colours: the Windows keys fainter than the rest.
TEST(ShortcutGuideRowTest, PaintsEachTextInItsColumnInThePalettesColours) {
    ShortcutGuideRow row(ShortcutGuideRow::Kind::shortcut, QStringLiteral("Copy"), QStringLiteral("Ctrl+C"),
                         QStringLiteral("Ctrl+C"));
    row.resize(500, row.heightForWidth(500));
    // Starting from white, this keeps the darkest pixel in the rect, which on the white background
    // is the text's own ink.
    const auto strongest = [&row](const QRect& room) {
        const QImage image = row.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QColor best(Qt::white);
        for (int y = room.top(); y <= room.bottom(); ++y)
            for (int x = room.left(); x <= room.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.lightness() < best.lightness()) best = c;
            }
        return best;
    };
    // A black and a blue text colour check both that the fade is towards white and that the hue
    // survives it.
    for (const QColor text : {QColor(Qt::black), QColor(0, 0, 160)}) {
        QPalette palette = row.palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, text);
        row.setPalette(palette);
        // Without autofill the grab would not paint the white Window colour behind the texts.
        row.setAutoFillBackground(true);
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            row.setLayoutDirection(direction);
            const auto rooms = row.columnRects();
            for (const QRect& keys : {rooms[1], rooms[2]}) EXPECT_EQ(keys.width(), ShortcutGuideRow::keysColumnWidth);
            if (direction == Qt::LeftToRight) {
                // right() is left plus width minus one, so width - 13 leaves a 12-pixel margin,
                // the same 12 that the right-to-left case checks at the left edge.
                EXPECT_EQ(rooms[2].right(), row.width() - 13);
                EXPECT_LT(rooms[0].right(), rooms[1].left());
            } else {
                EXPECT_EQ(rooms[2].left(), 12);
                EXPECT_GT(rooms[0].left(), rooms[1].right());
            }
            const QColor action = strongest(rooms[0]);
            const QColor windowsKeys = strongest(rooms[1]);
            const QColor desktopKeys = strongest(rooms[2]);
            EXPECT_EQ(action, text);
            EXPECT_EQ(desktopKeys, text);
            // Faded towards the white background, in the text's hue.
            EXPECT_GT(windowsKeys.lightness(), text.lightness() + 40);
            // For the blue text the faded Windows keys must still be clearly bluer than red; for
            // black they must not be.
            EXPECT_EQ(windowsKeys.blue() > windowsKeys.red() + 40, text.blue() > text.red());
        }
    }
}

}  // namespace
