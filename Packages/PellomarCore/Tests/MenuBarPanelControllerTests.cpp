#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Ports/StatusItemHost.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "PellomarCore/UI/MenuBarPanelController.h"

namespace {

class FakeButton final : public StatusItemButton {
public:
    explicit FakeButton(std::optional<QRect> rect) : rect(rect) {}
    std::optional<QRect> screenRect() const override { return rect; }
    std::optional<QRect> rect;
};

// A desktop with or without a compositor whose presses the test makes.
class FakeDesktop final : public PanelDesktop {
public:
    explicit FakeDesktop(bool compositor, bool refuseWatch = false) : compositor_(compositor), refuse_(refuseWatch) {}
    bool hasCompositor() const override { return compositor_; }
    Subscription watchButtonPresses(std::function<void(int, int)> onPress) override {
        if (refuse_) return {};
        *watcher_ = std::move(onPress);
        auto watcher = watcher_;
        return Subscription([watcher] { *watcher = nullptr; });
    }
    std::shared_ptr<std::function<void(int, int)>> watcher() const { return watcher_; }

private:
    bool compositor_;
    bool refuse_;
    std::shared_ptr<std::function<void(int, int)>> watcher_ = std::make_shared<std::function<void(int, int)>>();
};

std::unique_ptr<QWidget> content(int width, int height) {
    auto widget = std::make_unique<QWidget>();
    widget->setFixedSize(width, height);
    return widget;
}

// --- placement ---------------------------------------------------------------

struct PlacementCase {
    const char* name;
    QRect button;
    QSize panel;
    QPoint expected;
};

class PanelPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PanelPlacement, SitsUnderTheButtonInsideTheScreen) {
    const auto& c = GetParam();
    const QRect screen(0, 0, 1280, 800);
    const QRect visible(0, 24, 1280, 776);  // a tray of 24 pixels at the top
    EXPECT_EQ(MenuBarPanelController::placement(c.button, visible, screen, c.panel), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PanelPlacement,
                         ::testing::Values(
                             // Centred under the button, its top 2 pixels below the button's bottom.
                             PlacementCase{"middle", QRect(600, 0, 22, 24), QSize(300, 400), QPoint(461, 26)},
                             // Near the right edge: the right edge stays 6 pixels inside.
                             PlacementCase{"right edge", QRect(1250, 0, 22, 24), QSize(300, 400), QPoint(1280 - 300 - 6, 26)},
                             // Near the left edge: the left edge stays 6 pixels inside.
                             PlacementCase{"left edge", QRect(10, 0, 22, 24), QSize(300, 400), QPoint(6, 26)},
                             // Wider than the screen: the right-hand limit wins.
                             PlacementCase{"too wide", QRect(600, 0, 22, 24), QSize(1300, 400), QPoint(1280 - 1300 - 6, 26)},
                             // A tray at the bottom: the panel opens above the button, 2 pixels clear.
                             PlacementCase{"bottom tray", QRect(1250, 776, 22, 24), QSize(300, 400), QPoint(974, 776 - 2 - 400)}),
                         caseName);

// A desktop panel of 44 pixels along the bottom, the icon in its middle: the
// panel ends where the panel's strip begins, not 2 pixels above the icon.
TEST(PanelPlacement, StaysOutOfATallDesktopPanelsStrip) {
    const QRect screen(0, 0, 1280, 800);
    const QRect visible(0, 0, 1280, 756);
    EXPECT_EQ(MenuBarPanelController::placement(QRect(1200, 767, 22, 22), visible, screen, QSize(300, 400)),
              QPoint(1280 - 300 - 6, 756 - 400));
}

// --- showing and hiding ------------------------------------------------------------

TEST(MenuBarPanelController, WithoutAButtonPositionThePanelOpensAtTheOrigin) {
    NotificationCenter center;
    MenuBarPanelController controller(center);
    FakeButton button(std::nullopt);
    controller.toggle(&button, content(300, 200));
    ASSERT_TRUE(controller.isShown());
    EXPECT_EQ(controller.panelWindow()->pos(), QPoint(0, 0));
    controller.hide();
    EXPECT_FALSE(controller.isShown());
}

// The line tells whether the panel took the focus, once the window system has
// answered: when it became active, or when it closed without becoming active.
TEST(MenuBarPanelController, LogsWhereItShowedThePanelAndWhetherItTookTheFocus) {
    NotificationCenter center;
    MenuBarPanelController controller(center);
    std::vector<LogRecord> lines;
    Log::setSink([&](const LogRecord& r) { lines.push_back(r); });
    controller.toggle(nullptr, content(300, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.empty(); }, 2000));
    QApplication::processEvents();
    controller.hide();
    EXPECT_EQ(lines.size(), 1u);

    controller.toggle(nullptr, content(300, 200));
    controller.hide();  // before the window system answered
    QApplication::processEvents();
    Log::setSink({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].category, "Panel");
    EXPECT_EQ(lines[0].message, "Home panel shown at (0, 0, 302, 202), key: true");
    EXPECT_EQ(lines[1].message, "Home panel shown at (0, 0, 302, 202), key: false");
}

// Minimized by the window manager, the panel is no longer in view: one click shows it.
TEST(MenuBarPanelController, AMinimizedPanelIsShownByOneClick) {
    NotificationCenter center;
    MenuBarPanelController controller(center);
    FakeButton button(QRect(300, 0, 22, 24));
    controller.toggle(&button, content(300, 200));
    controller.panelWindow()->showMinimized();
    QApplication::processEvents();
    controller.toggle(&button, content(300, 200));
    ASSERT_TRUE(controller.isShown());
    EXPECT_TRUE(controller.panelWindow()->isVisible());
    EXPECT_FALSE(controller.panelWindow()->isMinimized());
    controller.hide();
}

TEST(MenuBarPanelController, GrowingContentKeepsTheTopAndLeftEdges) {
    NotificationCenter center;
    MenuBarPanelController controller(center);
    FakeButton button(QRect(300, 0, 22, 24));
    auto body = content(300, 100);
    QWidget* inner = body.get();
    controller.toggle(&button, std::move(body));
    QWidget* panel = controller.panelWindow();
    const QRect before = panel->geometry();

    inner->setFixedHeight(250);
    EXPECT_EQ(panel->height(), before.height()) << "the new size is taken on a later turn";
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->height() == before.height() + 150; }));
    EXPECT_EQ(panel->geometry().topLeft(), before.topLeft());

    inner->setFixedHeight(50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->height() == before.height() - 50; }));
    EXPECT_EQ(panel->geometry().topLeft(), before.topLeft());
}

TEST(MenuBarPanelController, TheHideNotificationClosesAShownPanelAndIsHarmlessOtherwise) {
    NotificationCenter center;
    MenuBarPanelController controller(center);
    center.post(ShellNotifications::pellomarHidePanel);
    EXPECT_FALSE(controller.isShown());

    controller.toggle(nullptr, content(300, 200));
    QPointer<QWidget> panel = controller.panelWindow();
    center.post(ShellNotifications::pellomarHidePanel);
    EXPECT_FALSE(controller.isShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isNull() || !panel->isVisible(); }));
}

TEST(MenuBarPanelController, ToggleDuringTheFadesBuildsANewPanel) {
    NotificationCenter center;
    MenuBarPanelController controller(center, std::make_unique<FakeDesktop>(true));
    FakeButton button(QRect(300, 0, 22, 24));

    controller.toggle(&button, content(300, 200));
    QPointer<QWidget> first = controller.panelWindow();
    EXPECT_LT(first->windowOpacity(), 1.0) << "fading in";
    controller.toggle(&button, content(300, 200));  // still fading in: hides
    EXPECT_FALSE(controller.isShown());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible()) << "fading out";

    controller.toggle(&button, content(300, 200));  // during the fade-out: a new panel
    ASSERT_TRUE(controller.isShown());
    QPointer<QWidget> second = controller.panelWindow();
    EXPECT_NE(second.data(), first.data());
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); })) << "the old panel goes once faded out";
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->windowOpacity() == 1.0; }));
    EXPECT_TRUE(controller.isShown());
}

// Only presses in the panel, in a window it opened and on the icon keep it
// open; one in another window of the program closes it like any other.
TEST(MenuBarPanelController, APressOutsideThePanelClosesItAndOneInsideDoesNot) {
    NotificationCenter center;
    auto desktop = std::make_unique<FakeDesktop>(false);
    auto watcher = desktop->watcher();
    MenuBarPanelController controller(center, std::move(desktop));
    FakeButton button(QRect(300, 0, 22, 24));
    controller.toggle(&button, content(300, 200));
    ASSERT_TRUE(*watcher);
    QWidget* shown = controller.panelWindow();
    const QRect panel = shown->frameGeometry();
    QWidget main;  // the program's main window
    main.setGeometry(panel.right() + 300, panel.bottom() + 50, 200, 200);
    main.show();
    auto* opened = new QWidget(shown, Qt::Popup);  // a list the panel dropped down
    opened->setGeometry(panel.right() + 50, panel.bottom() + 50, 100, 100);
    opened->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller.isShown());

    (*watcher)(panel.center().x(), panel.center().y());
    (*watcher)(305, 5);  // the click itself toggles
    (*watcher)(opened->geometry().center().x(), opened->geometry().center().y());
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller.isShown());

    (*watcher)(main.geometry().center().x(), main.geometry().center().y());
    EXPECT_TRUE(controller.isShown()) << "acted on a turn later";
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller.isShown());
    EXPECT_FALSE(*watcher) << "the watch ends with the panel";
}

// Escape pressed on a control of the panel closes it; with a modifier it is no
// key of the panel's.
TEST(MenuBarPanelController, EscapeClosesThePanel) {
    NotificationCenter center;
    MenuBarPanelController controller(center, std::make_unique<FakeDesktop>(false));
    auto rootView = content(300, 200);
    auto* button = new QPushButton(QStringLiteral("Settings"), rootView.get());
    controller.toggle(nullptr, std::move(rootView));
    QPointer<QWidget> panel = controller.panelWindow();

    QTest::keyClick(button, Qt::Key_Escape, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller.isShown());

    QTest::keyClick(button, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller.isShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.isNull() || !panel->isVisible(); }));
}

TEST(MenuBarPanelController, WithoutAWatchLosingTheFocusClosesThePanel) {
    NotificationCenter center;
    MenuBarPanelController controller(center, std::make_unique<FakeDesktop>(false, true));
    controller.toggle(nullptr, content(300, 200));
    QWidget* panel = controller.panelWindow();
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(panel, &deactivate);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller.isShown());
}

}  // namespace
