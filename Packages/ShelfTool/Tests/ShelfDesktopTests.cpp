// The shelf on a real X11 desktop (Xvfb, openbox), driven by xdotool as a
// user would: a file dragged out of another program and shaken opens the
// shelf under the pointer, and dropped on it, it is parked.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <fstream>

#include <xcb/xtest.h>

#include "PellomarCore/Linux/QtScheduler.h"
#include "PellomarCore/Testing/TestServices.h"
#include "ShelfTool/Linux/InodeBookmarks.h"
#include "ShelfTool/Linux/X11PointerWatcher.h"
#include "ShelfTool/UI/ShelfTool.h"

namespace fs = std::filesystem;

namespace {
constexpr int patience = 10000;

// The pointer as a hand moves it: through the XTEST device, so that the
// server makes the raw device events of real motion (xdotool's mousemove
// warps the pointer, which makes none). Events are read between steps.
class Hand {
public:
    Hand() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~Hand() { xcb_disconnect(connection_); }
    void button(bool down) { fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, 0, 0); }
    void moveTo(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y); }
    // Left and right around `x` at height `y`, quickly.
    void shake(int x, int y) {
        for (int i = 0; i < 6; ++i) moveTo(x + (i % 2 ? -40 : 40), y);
    }

private:
    void fake(std::uint8_t type, std::uint8_t detail, int x, int y) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root, std::int16_t(x), std::int16_t(y), 0);
        xcb_flush(connection_);
        QTest::qWait(30);
    }
    xcb_connection_t* connection_;
};

struct Fixture {
    fs::path root;
    TestServices test;
    QtScheduler scheduler;  // the real event loop's timers
    AppServices services{scheduler, test.clock, test.notifications, test.standardDefaults, test.sharedDefaults, &test.hotKeys};
    GlobalHotKey::BackendScope scope{&test.hotKeys};
    InodeBookmarks bookmarks;
    std::unique_ptr<X11PointerWatcher> pointer = X11PointerWatcher::create();
    std::unique_ptr<ShelfTool> tool;

    Fixture() {
        char pattern[] = "/tmp/shelf-desktop-XXXXXX";
        root = mkdtemp(pattern);
        services.shelfBookmarks = &bookmarks;
        services.pointer = pointer.get();
        tool = std::make_unique<ShelfTool>(services, root / "Shelf.json");
    }
    ~Fixture() {
        tool.reset();
        fs::remove_all(root);
    }
};

TEST(ShelfDesktop, APlainMouseDragShakenNeverOpensTheShelf) {
    Fixture f;
    ASSERT_TRUE(f.pointer) << "no XInput 2.1 or XFixes on this display";
    f.tool->start();
    ASSERT_TRUE(f.tool->isShakeWatched());
    Hand hand;
    hand.moveTo(600, 500);
    hand.button(true);
    hand.shake(600, 500);
    hand.button(false);
    QTest::qWait(300);
    EXPECT_FALSE(f.tool->window().isShown());
}

TEST(ShelfDesktop, AFileDraggedFromAnotherProgramAndShakenOpensTheShelfWhichTakesTheDrop) {
    Fixture f;
    ASSERT_TRUE(f.pointer) << "no XInput 2.1 or XFixes on this display";
    const fs::path file = f.root / "report.txt";
    std::ofstream(file) << "report";
    f.tool->start();

    QProcess source;
    source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    source.start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/pellomar-drag-source"),
        {QStringLiteral("100"), QStringLiteral("100"), QUrl::fromLocalFile(QString::fromStdString(file.string())).toString()});
    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += source.readAllStandardOutput();
            return out.contains("ready");
        },
        patience));

    // Press on the source, move out of it to start the drag, then shake.
    Hand hand;
    hand.moveTo(180, 150);
    hand.button(true);
    for (int i = 1; i <= 10; ++i) hand.moveTo(180 + 42 * i, 150 + 25 * i);
    hand.shake(600, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.tool->window().isShown(); }, patience)) << "the shake did not open the shelf";
    const QRect panel = f.tool->window().panel()->frameGeometry();
    EXPECT_TRUE(panel.adjusted(-50, -50, 50, 50).contains(QPoint(600, 400))) << panel.x() << "," << panel.y();

    // Hold the drag over the shelf, then let go.
    const QPoint over = panel.center();
    for (int i = 0; i <= 10; ++i) hand.moveTo(600 + (over.x() - 600) * i / 10, 400 + (over.y() - 400) * i / 10);
    QTest::qWait(200);
    hand.moveTo(over.x() + 1, over.y());
    QTest::qWait(200);
    hand.button(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.tool->store().items().size() == 1; }, patience));
    (void)QTest::qWaitFor(
        [&] {
            out += source.readAllStandardOutput();
            return out.contains("result:");
        },
        patience);
    source.waitForFinished(2000);
    EXPECT_TRUE(out.contains("result: copy")) << out.toStdString();
    ASSERT_EQ(f.tool->store().items().size(), 1u);
    EXPECT_EQ(f.tool->store().resolvedPath(f.tool->store().items()[0]), file);

    // The parked file follows a rename.
    fs::rename(file, f.root / "renamed.txt");
    f.tool->window().show();
    EXPECT_EQ(f.tool->store().items()[0].file()->name, "renamed.txt");
}

}  // namespace

namespace {

TEST(ShelfDesktop, TheFirstShowPutsTheFramedPanelTwelvePixelsInsideTheTopRight) {
    Fixture f;
    f.tool->window().toggle();
    QWidget* panel = f.tool->window().panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const QRect area = panel->screen()->availableGeometry();
    // The window manager frames the panel a moment after it shows; the shelf then places it again.
    QRect frame;
    const bool placed = QTest::qWaitFor(
        [&] {
            frame = panel->frameGeometry();
            return frame.x() + frame.width() == area.x() + area.width() - 12 && frame.y() == area.y() + 12;
        },
        patience);
    EXPECT_TRUE(placed) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

}  // namespace
