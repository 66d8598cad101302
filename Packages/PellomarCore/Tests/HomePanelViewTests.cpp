/*
 * Builds HomePanelView panels over a TestRegistry and checks them by walking their child widgets
 * by object name. Tool rows named "ToolRow:<id>" and footer buttons named "PanelButton:..." are
 * ordered by their vertical position, and single labels are looked up by name. ViewFixture records
 * each footer action as a string, so a test can compare which actions ran and in what order. Most
 * tests set the registry's enabled tools, category order, hidden categories and selection before
 * building a view; one changes the registry while the view is open to check that the view follows
 * it. The last tests place a panel at a tray button on screen and drive StatusLabel directly by
 * width and height.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <algorithm>

#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/NotificationCenter.h"
#include "PellomarCore/Ports/StatusItemHost.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/MenuBarPanelController.h"
#include "PellomarCore/UI/StatusLabel.h"
#include "TestRegistry.h"

namespace {

struct ViewFixture {
    // Each of the five callbacks captures this and pushes its own name onto calls, so the fixture
    // must outlive the view. Tests declare the fixture before the view, so the view is destroyed
    // first.
    std::unique_ptr<HomePanelView> makeView() {
        auto view = std::make_unique<HomePanelView>(
            *tools.registry, QStringLiteral("1.2"), [this] { calls.push_back("main"); }, [this] { calls.push_back("help"); },
            [this] { calls.push_back("settings"); }, [this] { calls.push_back("report"); }, [this] { calls.push_back("quit"); });
        // adjustSize gives the view its size hint before any test reads width or heights; tests
        // that never call show still get a laid-out view.
        view->adjustSize();
        return view;
    }
    TestRegistry tools;
    std::vector<std::string> calls;
};

// The ids of the rows on screen, top to bottom.
std::vector<std::string> shownRows(const QWidget& view) {
    // Pairs of (y in the view, id), so sorting orders rows top to bottom, with the id breaking
    // ties.
    std::vector<std::pair<int, std::string>> rows;
    for (auto* w : view.findChildren<QWidget*>()) {
        // isVisibleTo(&view) rather than isVisible, so rows count as shown even when the view
        // itself was never shown, as in the empty-state test. Rows the view hides, such as those
        // of an unselected category, are skipped.
        if (!w->objectName().startsWith(QLatin1String("ToolRow:")) || !w->isVisibleTo(&view)) continue;
        // mid(8) drops the eight characters of "ToolRow:", so "ToolRow:keepAwake" gives
        // "keepAwake".
        rows.emplace_back(w->mapTo(&view, QPoint(0, 0)).y(), w->objectName().mid(8).toStdString());
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> ids;
    for (auto& r : rows) ids.push_back(r.second);
    return ids;
}

// Tab titles in picker order. The picker must not be null, so callers assert that first.
std::vector<std::string> tabs(const QTabBar* picker) {
    std::vector<std::string> out;
    for (int i = 0; i < picker->count(); ++i) out.push_back(picker->tabText(i).toStdString());
    return out;
}

TEST(HomePanelView, OneShownCategoryListsItsToolsWithoutAPicker) {
    ViewFixture f;
    // The three tools share one category, so no picker is built; the rows come out in the order
    // expected below, not in the order passed to enableOnly.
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
    // After this move the tabs read System before File manager, as checked below.
    f.tools.registry->move(ToolCategory::system, -2);
    auto view = f.makeView();
    view->show();
    ASSERT_NE(view->picker(), nullptr);
    EXPECT_EQ(tabs(view->picker()), (std::vector<std::string>{"System", "File manager"}));
    EXPECT_EQ(shownRows(*view), (std::vector<std::string>{"keepAwake", "shortcutGuide", "showDesktop", "windowSnap"}));
    // A non-positive heightForWidth means the layout gives no height-for-width, so the size hint's
    // height is used instead.
    const int height = view->heightForWidth(300) > 0 ? view->heightForWidth(300) : view->sizeHint().height();

    // setCurrentIndex emits the same change a click does; the view writes the chosen category back
    // to the registry.
    view->picker()->setCurrentIndex(1);  // as the user's click does
    EXPECT_EQ(f.tools.registry->selectedCategory(), ToolCategory::finder);
    EXPECT_EQ(shownRows(*view), (std::vector<std::string>{"newFile"}));
    const int after = view->heightForWidth(300) > 0 ? view->heightForWidth(300) : view->sizeHint().height();
    // The File manager tab has one row against four in System, but the panel must not shrink when
    // switching tabs.
    EXPECT_EQ(after, height) << "the shorter list keeps the taller one's room";

    // The view follows the registry while it is open.
    f.tools.registry->setEnabled(true, "shelf");
    // Lets the view react to the registry change. A third tab appears, and the current index stays
    // on File manager rather than resetting.
    QCoreApplication::processEvents();
    ASSERT_NE(view->picker(), nullptr);
    EXPECT_EQ(tabs(view->picker()), (std::vector<std::string>{"System", "File manager", "Files"}));
    EXPECT_EQ(view->picker()->currentIndex(), 1);
}

TEST(HomePanelView, NothingShownGivesTheEmptyState) {
    // Two ways to show nothing: no enabled tools at all, or enabled tools whose categories are all
    // hidden. Both must give the same empty state.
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
        // Clicking "Open Settings" must run only the settings callback.
        open->click();
        EXPECT_EQ(f.calls, (std::vector<std::string>{"settings"}));
    }
}

TEST(HomePanelView, AHiddenSelectionShowsTheFirstShownCategory) {
    ViewFixture f;
    f.tools.enableOnly({"newFile", "shelf", "keepAwake"});
    // The stored selection is a category that is then hidden. The view shows the first shown tab,
    // but it must not write that choice back to the registry.
    f.tools.registry->setSelectedCategory(ToolCategory::files);
    f.tools.registry->setHidden(true, ToolCategory::files);
    auto view = f.makeView();
    view->show();
    ASSERT_NE(view->picker(), nullptr);
    EXPECT_EQ(tabs(view->picker()), (std::vector<std::string>{"File manager", "System"}));
    EXPECT_EQ(view->picker()->currentIndex(), 0);
    EXPECT_EQ(shownRows(*view), (std::vector<std::string>{"newFile"}));
    EXPECT_EQ(f.tools.registry->selectedCategory(), ToolCategory::files) << "the choice comes back when shown again";
}

TEST(HomePanelView, FooterButtonsAreLocalizedAndCallTheirActions) {
    // The language is set before the view is built, so its texts come out in Dutch. It is reset
    // right after the buttons are read, so later tests run in the default language.
    Localization::setLanguage("nl");
    ViewFixture f;
    auto view = f.makeView();
    std::vector<std::pair<int, QAbstractButton*>> buttons;
    // Buttons are sorted top to bottom and clicked in that order, so calls must list the actions
    // in the same order as the titles.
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
        // Empty labels show symbols, and labels named "control" belong to the tool's own view, so
        // neither is checked.
        if (label->text().isEmpty() || label->objectName() == QLatin1String("control")) continue;  // symbols; the tool's own view
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 3);  // product, version, tool name
}

// A status item button with a fixed screen rectangle, so the panel is placed against a known icon
// position.
class ButtonAt final : public StatusItemButton {
public:
    explicit ButtonAt(QRect rect) : rect(rect) {}
    std::optional<QRect> screenRect() const override { return rect; }
    QRect rect;
};

// A tool whose quick control is as wide as a switch, so its status has the room a real one has.
class SwitchTool : public ViewTool {
public:
    using ViewTool::ViewTool;
    // A 40 by 22 control leaves the status label the width it would have beside a real switch, so
    // the test's long status wraps to exactly two lines.
    ViewPtr makeControl() override {
        auto control = std::make_unique<QWidget>();
        control->setFixedSize(40, 22);
        return makeView(std::move(control));
    }
};

// A status that grows to a second line while the panel is open makes its row
// and the panel grow with it, and shrinks them back when it is short again;
// the panel stays at its icon, on a tray at the top or at the bottom.
TEST(HomePanelView, AStatusThatGrowsWhileOpenGrowsItsRowAndThePanel) {
    // availableGeometry leaves out areas reserved by the desktop, so the panel must fit inside it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool trayAtBottom : {false, true}) {
        SCOPED_TRACE(trayAtBottom ? "tray at the bottom" : "tray at the top");
        RegistryFixture<SwitchTool> tools;
        tools.enableOnly({"keepAwake", "showDesktop"});
        NotificationCenter center;
        MenuBarPanelController controller(center);
        // The button is 24 pixels tall. At the bottom its top is screen.bottom() - 23, so its
        // bottom edge, y + 23, is exactly screen.bottom().
        const ButtonAt button(trayAtBottom ? QRect(screen.center().x(), screen.bottom() - 23, 22, 24)
                                           : QRect(screen.center().x(), screen.top(), 22, 24));
        // All five actions are null; nothing in this test clicks the footer.
        controller.toggle(&button, std::make_unique<HomePanelView>(*tools.registry, QStringLiteral("1.2"), nullptr, nullptr,
                                                                   nullptr, nullptr, nullptr));
        QWidget* panel = controller.panelWindow();
        SwitchTool* tool = tools.fakes.at("keepAwake");
        ASSERT_TRUE(panel && tool->statusView);
        StatusLabel* status = tool->statusView;
        QWidget* row = status->parentWidget();
        // One line spacing is the unit for every expected height below.
        const int line = status->fontMetrics().lineSpacing();

        // Everything on screen: the status shows all of its lines, inside its row and the panel.
        const auto nothingClipped = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_GE(status->height(), status->heightForWidth(status->width()));
            EXPECT_EQ(status->shownText(), status->plainText());
            EXPECT_TRUE(row->rect().contains(QRect(status->mapTo(row, QPoint()), status->size())));
            EXPECT_TRUE(panel->rect().contains(QRect(row->mapTo(panel, QPoint()), row->size())));
            EXPECT_TRUE(screen.contains(panel->geometry()));
            if (trayAtBottom) {
                // The panel ends 3 pixels above the button. With the button's top at
                // screen.bottom() - 23, the panel's bottom is screen.bottom() - 26.
                EXPECT_EQ(panel->geometry().bottom(), button.rect.top() - 3);
            } else {
                // The panel starts 3 pixels below the button. The button spans screen.top() to
                // screen.top() + 23, so the panel's top is screen.top() + 26.
                EXPECT_EQ(panel->geometry().top(), button.rect.bottom() + 3);
            }
        };
        EXPECT_EQ(status->height(), line);
        nothingClipped("one line at first");
        const int shortPanel = panel->height();
        const int shortRow = row->height();

        tool->setStatus("Could not keep awake. Try again.");
        // An assertion, because if this text fit on one line the growth checks after it would
        // prove nothing.
        ASSERT_EQ(status->heightForWidth(status->width()), 2 * line) << "the text needs two lines";
        // The label, its row and the panel resize through layout events, so the test waits instead
        // of reading the height at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return status->height() == 2 * line; }));
        // The panel grows by exactly the added line, with nothing else changing size.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->height() == shortPanel + line; }));
        EXPECT_EQ(row->height(), shortRow + line);
        nothingClipped("grown to two lines");

        tool->setStatus("Ready");
        // A one-line status again must bring the panel, row and label back to their first heights.
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->height() == shortPanel; }));
        EXPECT_EQ(status->height(), line);
        EXPECT_EQ(row->height(), shortRow);
        nothingClipped("back to one line");
        controller.hide();
    }
}

TEST(StatusLabel, ALongStatusIsCutInTheMiddleBetweenWordsOnTwoLines) {
    StatusLabel label;
    // A 40-character word cannot fit 120 pixels, so the label has to drop words from the middle.
    const QString text = QStringLiteral("Begins here ") + QString(40, u'm') + QStringLiteral(" and ends there");
    label.setPlainText(text);
    label.resize(120, 100);
    const QString shown = label.shownText(120);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Begins"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("there"))) << shown.toStdString();
    // U+2026 is the ellipsis that marks the cut.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LT(shown.size(), text.size());
    EXPECT_EQ(label.heightForWidth(120), 2 * label.fontMetrics().lineSpacing());
    // No word is cut in two: every word shown is a word of the text.
    const QStringList words = text.split(u' ');
    // Every shown word is split on spaces, with empty pieces skipped; the lone ellipsis is the
    // only token allowed that is not a word of the text.
    for (const QString& word : shown.split(u' ', Qt::SkipEmptyParts)) {
        if (word != QString(QChar(0x2026))) {
            EXPECT_TRUE(words.contains(word)) << word.toStdString();
        }
    }

    // Given the height of one line only, it is cut to fit that one line.
    label.resize(120, label.fontMetrics().lineSpacing());
    // Called with no width, shownText follows the label's current size, now one line tall, so the
    // cut is deeper than the two-line one.
    const QString oneLine = label.shownText();
    EXPECT_TRUE(oneLine.endsWith(QStringLiteral("there"))) << oneLine.toStdString();
    EXPECT_LT(oneLine.size(), shown.size());

    label.setPlainText(QStringLiteral("Short"));
    EXPECT_EQ(label.shownText(120), QStringLiteral("Short"));
    EXPECT_EQ(label.heightForWidth(120), label.fontMetrics().lineSpacing());

    // Its natural size holds a short text on one line.
    for (const char* shortText : {"Ready", "Off", "On", "Short"}) {
        label.setPlainText(QString::fromUtf8(shortText));
        EXPECT_EQ(label.sizeHint().height(), label.fontMetrics().lineSpacing()) << shortText;
    }
}

// Where the whole status does not fit, its brief form shows and the whole
// text is the tooltip; where it fits (a wider label, as in the main window),
// the whole text shows with no tooltip. The height follows what is shown.
TEST(StatusLabel, TheBriefFormShowsWhereTheWholeTextDoesNotFit) {
    StatusLabel label;
    const QString whole =
        QStringLiteral("Ctrl+Alt+←, Ctrl+Alt+→, Ctrl+Alt+↑, Ctrl+Alt+↓ are used by another app: choose others in Settings");
    const QString brief = QStringLiteral("4 keys taken: choose others");
    label.setPlainText(whole, brief);
    label.show();
    const int line = label.fontMetrics().lineSpacing();
    // At 120 pixels the whole text does not fit, so the brief form shows on two lines with the
    // whole text as tooltip. At 2000 pixels the whole text fits on one line with no tooltip.
    for (const int width : {120, 2000}) {
        SCOPED_TRACE(width);
        // The label is given the height it asks for at this width, so what it shows is not cut by
        // a short height.
        label.resize(width, label.heightForWidth(width));
        const bool narrow = width == 120;
        EXPECT_EQ(label.shownText(), narrow ? brief : whole);
        EXPECT_EQ(label.toolTip(), narrow ? whole : QString());
        EXPECT_EQ(label.heightForWidth(width), narrow ? 2 * line : line);
    }
    // Without a brief form a long text is cut, and the tooltip holds it whole.
    label.setPlainText(whole);
    label.resize(120, label.heightForWidth(120));
    EXPECT_TRUE(label.shownText().contains(QChar(0x2026)));
    EXPECT_EQ(label.toolTip(), whole);
}

}  // namespace
