// The shelf on a real X11 desktop (Xvfb, openbox), driven by xdotool as a
// user would: a file dragged out of another program and shaken opens the
// shelf under the pointer, and dropped on it, it is parked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <fstream>
#include <sstream>

#include <xcb/xtest.h>

#include "PellomarCore/Linux/QtScheduler.h"
#include "PellomarCore/Linux/X11ProgramWindows.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"
#include "PellomarCore/Testing/TestServices.h"
#include "ShelfTool/Linux/InodeBookmarks.h"
#include "ShelfTool/Linux/InotifyFolderWatcher.h"
#include "ShelfTool/Linux/X11PointerWatcher.h"
#include "ShelfTool/UI/ShelfRow.h"
#include "ShelfTool/UI/ShelfTool.h"
#include "ShelfTool/UI/ShelfView.h"
#include "Xdotool.h"

namespace fs = std::filesystem;

namespace {
constexpr int patience = 10000;
// WM_STATE's states (ICCCM).

// The real pointer watcher, counting the events it hands on to the shake
// monitor, so that a test can wait until each step of a hand has been read.
class CountingPointer final : public PointerWatcher {
public:
    explicit CountingPointer(PointerWatcher& inner) : inner_(inner) {}
    bool start(Handlers handlers) override {
        return inner_.start({[this, down = std::move(handlers.leftDown)] {
                                 ++events;
                                 if (down) down();
                             },
                             [this, dragged = std::move(handlers.leftDragged)] {
                                 ++events;
                                 if (dragged) dragged();
                             }});
    }
    void stop() override { inner_.stop(); }
    std::uint64_t dragChangeCount() const override { return inner_.dragChangeCount(); }
    ScreenPoint location() const override { return inner_.location(); }
    double uptime() const override { return inner_.uptime(); }

    int events = 0;

private:
    PointerWatcher& inner_;
};

// The pointer as a hand moves it: through the XTEST device, so that the
// server makes the raw device events of real motion (xdotool's mousemove
// warps the pointer, which makes none). Each step waits until the server has
// it and, for a press and a move with the button down, until the watcher has
// read it (a shake is seen only in moves read one by one).
class Hand {
public:
    explicit Hand(const CountingPointer& watcher) : connection_(xcb_connect(nullptr, nullptr)), watcher_(watcher) {}
    ~Hand() { xcb_disconnect(connection_); }
    void button(bool down) {
        down_ = down;
        fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, x_, y_, down);
    }
    void moveTo(int x, int y) { fake(XCB_MOTION_NOTIFY, 0, x, y, down_ && (x != x_ || y != y_)); }
    // Left and right around `x` at height `y`, quickly.
    void shake(int x, int y) {
        for (int i = 0; i < 6; ++i) moveTo(x + (i % 2 ? -40 : 40), y);
    }

private:
    void fake(std::uint8_t type, std::uint8_t detail, int x, int y, bool watcherReads) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const int readBefore = watcher_.events;
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root, std::int16_t(x), std::int16_t(y), 0);
        xcb_flush(connection_);
        x_ = x;
        y_ = y;
        const auto serverHasIt = [&] {
            auto* p = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root), nullptr);
            const bool there = p && p->root_x == x && p->root_y == y && bool(p->mask & XCB_BUTTON_MASK_1) == down_;
            std::free(p);
            return there;
        };
        EXPECT_TRUE(QTest::qWaitFor(serverHasIt, patience)) << "the server never had the pointer at " << x << "," << y;
        if (watcherReads) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return watcher_.events > readBefore; }, patience))
                << "the watcher never read the step to " << x << "," << y;
        }
    }
    xcb_connection_t* connection_;
    const CountingPointer& watcher_;
    int x_ = -1, y_ = -1;
    bool down_ = false;
};

// Counts the drag events that reach the shelf's panel or anything inside it,
// from before the panel is made.
class DragEventsOnShelf : public QObject {
public:
    explicit DragEventsOnShelf(ShelfTool& tool) : tool_(tool) { qApp->installEventFilter(this); }
    ~DragEventsOnShelf() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* widget = qobject_cast<QWidget*>(object);
            QWidget* panel = tool_.window().panel();
            if (widget && panel && (widget == panel || panel->isAncestorOf(widget))) ++count;
        }
        return false;
    }

private:
    ShelfTool& tool_;
};

struct Fixture {
    fs::path root;
    TestServices test;
    QtScheduler scheduler;  // the real event loop's timers
    AppServices services{scheduler, test.clock, test.notifications, test.standardDefaults, test.sharedDefaults, &test.hotKeys};
    GlobalHotKey::BackendScope scope{&test.hotKeys};
    std::unique_ptr<X11ProgramWindows> programWindows = X11ProgramWindows::create();
    InodeBookmarks bookmarks;
    InotifyFolderWatcher folders;
    XcbClient x11;
    std::unique_ptr<X11PointerWatcher> pointer = X11PointerWatcher::create(x11);
    std::unique_ptr<CountingPointer> counted;
    std::unique_ptr<ShelfTool> tool;

    Fixture() {
        char pattern[] = "/tmp/shelf-desktop-XXXXXX";
        root = mkdtemp(pattern);
        if (pointer) counted = std::make_unique<CountingPointer>(*pointer);
        services.programWindows = programWindows.get();
        tool = std::make_unique<ShelfTool>(services, ShelfServices{&bookmarks, counted.get(), &folders}, root / "Shelf.json");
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
    Hand hand(*f.counted);
    hand.moveTo(600, 500);
    hand.button(true);
    hand.shake(600, 500);  // each move read: the shake monitor has seen the whole shake
    hand.button(false);
    EXPECT_FALSE(f.tool->window().isShown());
}

TEST(ShelfDesktop, AFileDraggedFromAnotherProgramAndShakenOpensTheShelfWhichTakesTheDrop) {
    Fixture f;
    ASSERT_TRUE(f.pointer) << "no XInput 2.1 or XFixes on this display";
    const fs::path file = f.root / "report.txt";
    std::ofstream(file) << "report";
    f.tool->start();
    DragEventsOnShelf onShelf(*f.tool);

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
    // The hand shakes once the drag is under way, as a user does who sees it
    // begin: the source, a program of its own, may begin it only a while
    // after the pointer left it, and moves before that are no drag's.
    Hand hand(*f.counted);
    hand.moveTo(180, 150);
    const auto dragsAtPress = f.counted->dragChangeCount();
    hand.button(true);
    for (int i = 1; i <= 10; ++i) hand.moveTo(180 + 42 * i, 150 + 25 * i);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.counted->dragChangeCount() != dragsAtPress; }, patience))
        << "the source never began the drag";
    hand.shake(600, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.tool->window().isShown(); }, patience)) << "the shake did not open the shelf";
    // A drag finds a window to drop on only once the window is on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.tool->window().panel(), patience));
    const QRect panel = f.tool->window().panel()->frameGeometry();
    EXPECT_TRUE(panel.adjusted(-50, -50, 50, 50).contains(QPoint(600, 400))) << panel.x() << "," << panel.y();

    // Hold the drag over the shelf until the shelf has had it there, then let
    // go. Each drag event the shelf has is answered to the source before the
    // next one comes: once another has come, the source knows the shelf takes it.
    const QPoint over = panel.center();
    for (int i = 0; i <= 10; ++i) hand.moveTo(600 + (over.x() - 600) * i / 10, 400 + (over.y() - 400) * i / 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return onShelf.count > 0; }, patience)) << "the drag never reached the shelf";
    const int before = onShelf.count;
    hand.moveTo(over.x() + 1, over.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return onShelf.count > before; }, patience)) << "the drag stopped over the shelf";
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
}

// A parked file renamed in its folder while the shelf is open shows its new
// name there without the shelf being opened again; the hidden shelf watches
// no folder.
TEST(ShelfDesktop, TheOpenShelfShowsAParkedFileRenamedInItsFolderByItsNewName) {
    Fixture f;
    const fs::path file = f.root / "draft.txt";
    std::ofstream(file) << "draft";
    f.tool->store().addFiles({file});
    f.tool->window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.tool->window().panel(), patience));
    const auto title = [&] {
        const auto rows = f.tool->window().view()->rows();
        return rows.size() == 1 ? rows.front()->title() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return title() == QStringLiteral("draft.txt"); }, patience)) << title().toStdString();
    EXPECT_EQ(f.folders.watched(), std::set<fs::path>{f.root});

    fs::rename(file, f.root / "final.txt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return title() == QStringLiteral("final.txt"); }, patience)) << title().toStdString();
    EXPECT_EQ(f.tool->store().items()[0].file()->name, "final.txt");

    f.tool->window().close();
    EXPECT_TRUE(f.folders.watched().empty());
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

// The shelf's shortcut, on the real X server's key grabs: the shelf takes the
// focus while the keys are still held, and the next press hides it all the
// same, the one after shows it again.
TEST(ShelfDesktop, TheShortcutShowsHidesAndShowsTheShelfAsItTakesTheFocus) {
    Fixture f;
    XcbHotKeyBackend backend;
    GlobalHotKey::BackendScope real{&backend};
    f.tool->start();
    ASSERT_TRUE(f.tool->hotKey().isRegistered());
    for (const bool shown : {true, false, true}) {
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super+s")}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.tool->window().isShown() == shown; }, patience)) << "shown: " << shown;
        if (shown) {
            const QString panel = QString::number(f.tool->window().panel()->winId());
            EXPECT_TRUE(QTest::qWaitFor([&] { return xdotool({QStringLiteral("getwindowfocus")}).value_or(QString()) == panel; },
                                        patience))
                << "the shelf never took the focus";
        }
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+super+s")}));
        QTest::qWait(200);
    }
    f.tool->stop();
}

// The shelf goes with the user from workspace to workspace and is not a task
// of its own, each time it shows: the window manager forgets both when the
// shelf is hidden.
TEST(ShelfDesktop, TheShelfIsOnEveryWorkspaceAndNoTaskEachTimeItShows) {
    Fixture f;
    ASSERT_TRUE(f.programWindows) << "no X11 display";
    xcb_connection_t* c = X11Support::connection();
    const auto atoms = X11Support::atoms(
        c, {"WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_CURRENT_DESKTOP"});
    const xcb_window_t root = X11Support::rootWindow(c, X11Support::defaultScreenNumber());
    const auto currentDesktop = [&] { return X11Support::property32(c, root, atoms[4], XCB_ATOM_CARDINAL); };
    const auto wmState = [&](xcb_window_t window) {
        const auto state = X11Support::property32(c, window, atoms[0], atoms[0]);
        return state.empty() ? X11Support::withdrawnState : state[0];
    };
    const auto viewable = [&](xcb_window_t window) {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    };
    // Two workspaces at least (KWin starts with one).
    ASSERT_TRUE(xdotool({QStringLiteral("set_num_desktops"), QStringLiteral("2")}));
    // An ordinary window on the first workspace: once the window manager has
    // hidden it, it has done with the switch.
    // It never takes the focus, so that only the switch concerns the shelf.
    QWidget reference(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus);
    reference.setAttribute(Qt::WA_ShowWithoutActivating);
    reference.setWindowTitle(QStringLiteral("Reference"));
    reference.resize(200, 120);
    reference.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reference, patience));
    const auto referenceWindow = xcb_window_t(reference.winId());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        f.tool->window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.tool->window().panel(), patience));
        const auto panel = xcb_window_t(f.tool->window().panel()->winId());
        // Window managers write _NET_WM_STATE from their own record of the window.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto states = X11Support::property32(c, panel, atoms[1], XCB_ATOM_ATOM);
                const auto has = [&](xcb_atom_t s) { return std::find(states.begin(), states.end(), s) != states.end(); };
                return wmState(panel) == X11Support::normalState && has(atoms[2]) && has(atoms[3]);
            },
            patience));
        // On the next workspace the shelf is still on the screen.
        ASSERT_TRUE(xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentDesktop() == std::vector<std::uint32_t>{1}; }, patience));
        // Most window managers unmap the windows of a workspace left behind;
        // mutter keeps them mapped and marks them iconic.
        const auto away = [&](xcb_window_t window) { return !viewable(window) || wmState(window) == X11Support::iconicState; };
        ASSERT_TRUE(QTest::qWaitFor([&] { return away(referenceWindow); }, patience))
            << "the window manager never hid the first workspace's window";
        EXPECT_FALSE(away(panel));
        ASSERT_TRUE(xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentDesktop() == std::vector<std::uint32_t>{0}; }, patience));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !away(referenceWindow); }, patience));
        f.tool->window().close();
        // Hidden, the window manager lets the window go and forgets what it had of it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return wmState(panel) == X11Support::withdrawnState; }, patience));
    }
}

// A window of the program opened while the shelf is open (Settings) is not
// covered by the shelf: the shelf steps down beneath it, and is kept above
// again once the user clicks on the shelf.
TEST(ShelfDesktop, AWindowOfTheProgramActivatedWhileTheShelfIsOpenIsNotCoveredByIt) {
    Fixture f;
    xcb_connection_t* c = X11Support::connection();
    const auto stacking = X11Support::atoms(c, {"_NET_CLIENT_LIST_STACKING"})[0];
    const xcb_window_t root = X11Support::rootWindow(c, X11Support::defaultScreenNumber());
    // Whether the window manager stacks `upper` above `lower` (its list goes from the bottom up).
    const auto above = [&](xcb_window_t upper, xcb_window_t lower) {
        const auto list = X11Support::property32(c, root, stacking, XCB_ATOM_WINDOW);
        const auto u = std::find(list.begin(), list.end(), upper);
        const auto l = std::find(list.begin(), list.end(), lower);
        return u != list.end() && l != list.end() && u > l;
    };
    f.tool->window().show();
    QWidget* panel = f.tool->window().panel();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel, patience));
    const auto shelf = xcb_window_t(panel->winId());

    // Opened over the shelf's left half, as Settings opens: shown, raised and activated.
    const QRect frame = panel->frameGeometry();
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Settings"));
    settings.setGeometry(frame.x() - 300, frame.y() + 40, 300 + frame.width() / 2, frame.height() - 80);
    settings.show();
    settings.raise();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings, patience));
    const auto window = xcb_window_t(settings.winId());
    // What the window manager was told and did, should the shelf stay on top.
    const auto told = [&] {
        const auto names = X11Support::atoms(c, {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_ACTIVE_WINDOW"});
        const auto state = X11Support::property32(c, shelf, names[0], XCB_ATOM_ATOM);
        const bool keptAbove = std::find(state.begin(), state.end(), names[1]) != state.end();
        const auto active = X11Support::property32(c, root, names[2], XCB_ATOM_WINDOW);
        std::ostringstream out;
        out << "shelf " << shelf << (keptAbove ? " kept above" : " not kept above") << ", window " << window << ", active "
            << (active.empty() ? 0u : active[0]) << ", stacking from the bottom:";
        for (const auto w : X11Support::property32(c, root, stacking, XCB_ATOM_WINDOW)) out << ' ' << w;
        return out.str();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return above(window, shelf); }, patience))
        << "the shelf covers the window opened: " << told();
    EXPECT_TRUE(f.tool->window().isShown());

    // A click on the shelf's part in view brings it back above.
    const QPoint inside = panel->mapToGlobal(QPoint(panel->width() * 7 / 8, panel->height() / 2));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel, patience));
    EXPECT_TRUE(QTest::qWaitFor([&] { return above(shelf, window); }, patience)) << "the shelf stayed beneath: " << told();
}

}  // namespace
