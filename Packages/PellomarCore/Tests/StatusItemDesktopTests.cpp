// The tray icon and the panel on a real X11 desktop (Xvfb, openbox, trayer at
// the top right), driven by xdotool as a user would.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include <xcb/xcb.h>

#include "PellomarCore/Linux/StatusItemHostFactory.h"
#include "PellomarCore/Linux/X11PanelDesktop.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/XEmbedStatusItemHost.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/MenuBarPanelController.h"
#include "PellomarCore/UI/StatusItemController.h"
#include "TempDir.h"
#include "TestRegistry.h"

namespace {

constexpr int patience = 10000;

xcb_window_t parentOf(xcb_window_t window) {
    xcb_connection_t* c = X11Support::connection();
    auto reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!reply) return XCB_WINDOW_NONE;
    const xcb_window_t parent = reply->parent;
    std::free(reply);
    return parent;
}

// Runs a program without blocking the event loop, so the drop can reach us meanwhile.
bool run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool clickAt(QPoint p) {
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                                           QStringLiteral("click"), QStringLiteral("1")});
}

// Drags from the helper window at `from` to `to` the way a hand does: press,
// about 25 steps, one last small move, release. Answers how the drop ended.
// `whileOver` runs while the pointer holds the drag over the target, before the release.
QString dragAndDrop(const QStringList& links, QPoint from, QPoint to, const std::function<void()>& whileOver = {}) {
    QProcess source;
    source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/pellomar-drag-source");
    source.start(helper, QStringList{QString::number(from.x() - 80), QString::number(from.y() - 50)} + links);
    QByteArray out;
    if (!QTest::qWaitFor(
            [&] {
                out += source.readAllStandardOutput();
                return out.contains("ready");
            },
            patience)) {
        return QStringLiteral("no source");
    }
    QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1")};
    const int steps = 25;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        args << QStringLiteral("sleep") << QStringLiteral("0.02") << QStringLiteral("mousemove") << QString::number(p.x())
             << QString::number(p.y());
    }
    args << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove") << QString::number(to.x() + 1)
         << QString::number(to.y());
    if (!run(QStringLiteral("xdotool"), args)) return QStringLiteral("xdotool failed");
    if (whileOver) whileOver();
    if (!run(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()), QStringLiteral("sleep"),
              QStringLiteral("0.1"), QStringLiteral("mouseup"), QStringLiteral("1")})) {
        return QStringLiteral("xdotool failed");
    }
    (void)QTest::qWaitFor(
        [&] {
            out += source.readAllStandardOutput();
            return out.contains("result:");
        },
        patience);
    source.waitForFinished(2000);
    if (out.contains("result: copy")) return QStringLiteral("copy");
    if (out.contains("result: ignore")) return QStringLiteral("ignore");
    return QStringLiteral("no result");
}

struct Desktop {
    Desktop() {
        auto made = makeStatusItemHost();
        host = dynamic_cast<XEmbedStatusItemHost*>(made.get());
        item = std::make_unique<StatusItemController>(
            *tools.registry,
            [this] {
                ++clicks;
                panel.toggle(item->button(), std::make_unique<HomePanelView>(
                                                 *tools.registry, QStringLiteral("1.0"), [] {}, [] {}, [] {}, [] {}, [] {}));
            },
            std::move(made));
    }
    QPoint iconCentre() const { return item->button()->screenRect().value_or(QRect()).center(); }
    // The icon's centre once the tray has stopped moving it: a tray that has just
    // (re)started lays its icons out over several steps, and a click aimed at
    // a place the icon is leaving misses it.
    QPoint settledIconCentre() const {
        QRect last;
        int same = 0;
        (void)QTest::qWaitFor(
            [&] {
                const QRect now = item->button()->screenRect().value_or(QRect());
                same = (now == last && now.isValid()) ? same + 1 : 0;
                last = now;
                if (same < 3) QTest::qWait(100);
                return same >= 3;
            },
            patience);
        return last.center();
    }

    TestRegistry tools;
    NotificationCenter center;
    MenuBarPanelController panel{center, makePanelDesktop()};
    XEmbedStatusItemHost* host = nullptr;
    int clicks = 0;
    std::unique_ptr<StatusItemController> item;
};

TEST(StatusItemDesktop, TheIconDocksOpensThePanelAndTakesDrops) {
    Desktop d;
    ASSERT_NE(d.host, nullptr) << "with an XEmbed tray running, our own icon is chosen";
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.host->isDocked(); }, patience)) << "the tray never took the icon";
    const xcb_window_t root = X11Support::rootWindow(X11Support::connection(), X11Support::defaultScreenNumber());
    EXPECT_NE(parentOf(d.host->windowId()), root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.item->button()->screenRect().value_or(QRect()).width() >= 22; }, patience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.host->isOnScreen(); }, patience));
    d.settledIconCentre();  // the tray lays its icons out over a few steps
    const QRect icon = *d.item->button()->screenRect();
    EXPECT_GT(icon.left(), 1000) << "trayer sits at the top right";
    EXPECT_LT(icon.top(), 24);

    // A click opens the panel under the icon, inside the screen's free area.
    ASSERT_TRUE(clickAt(d.settledIconCentre()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.clicks == 1; }, patience)) << "the click did not reach the icon";
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.panel.isShown(); }, patience));
    EXPECT_EQ(d.clicks, 1);
    QWidget* panel = d.panel.panelWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->windowOpacity() == 1.0; }, patience));
    const QRect placed = panel->frameGeometry();
    EXPECT_EQ(placed.top(), icon.bottom() + 1 + 2);
    EXPECT_LE(placed.right(), 1280 - 1 - 6);
    // The screen shows the panel where the panel is: a row of its own pixels, as
    // it draws them, appears at its place once the server has drawn it.
    const QImage own = panel->grab().toImage();
    const int row = own.height() / 2;
    QImage screen;
    const auto showsPanel = [&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        for (int x = 4; x < own.width() - 4; x += 8) {
            if (screen.pixel(placed.left() + x, placed.top() + row) != own.pixel(x, row)) return false;
        }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(showsPanel, patience)) << "the panel's pixels never appeared where the panel is";
    const QString shot = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../desktop-panel.png"));
    EXPECT_TRUE(screen.save(shot));

    // A click elsewhere closes it without being taken from where it went.
    ASSERT_TRUE(clickAt(QPoint(400, 600)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.panel.isShown(); }, patience));

    // A click on the icon opens it, the next one closes it.
    ASSERT_TRUE(clickAt(d.iconCentre()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.panel.isShown(); }, patience));
    ASSERT_TRUE(clickAt(d.iconCentre()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.panel.isShown(); }, patience));
    EXPECT_EQ(d.clicks, 3);

    // A file dragged onto the icon reaches the tool that takes drops.
    TempDir dir;
    std::ofstream(dir / "dropped.txt") << "x";
    const QString file = QUrl::fromLocalFile(QString::fromStdString((dir / "dropped.txt").string())).toString();
    auto* shelf = d.tools.fakes["shelf"];
    shelf->takesDrops = true;
    bool highlightedWhileOver = false;
    EXPECT_EQ(dragAndDrop({file, QStringLiteral("https://example.org/page")}, QPoint(180, 350), d.iconCentre(),
                          [&] { highlightedWhileOver = QTest::qWaitFor([&] { return d.host->isHighlighted(); }, patience); }),
              QStringLiteral("copy"));
    EXPECT_TRUE(highlightedWhileOver);
    EXPECT_EQ(shelf->dropsOffered, 1);
    EXPECT_EQ(shelf->lastDrop.filePaths, (std::vector<std::string>{std::filesystem::canonical(dir / "dropped.txt").string()}));
    EXPECT_EQ(shelf->lastDrop.urls, (std::vector<std::string>{"https://example.org/page"}));
    EXPECT_FALSE(d.host->isHighlighted());

    // With the Shelf disabled the other tools are asked and none takes it: the
    // icon refuses the drop. (trayer forwards drops to its icons and tells the
    // source every forwarded drop was taken, so the source's view is not checked.)
    d.tools.registry->setEnabled(false, "shelf");
    const int offeredBefore = d.tools.fakes["newFile"]->dropsOffered;
    EXPECT_NE(dragAndDrop({file}, QPoint(180, 350), d.iconCentre()), QStringLiteral("no result"));
    EXPECT_EQ(d.tools.fakes["newFile"]->dropsOffered, offeredBefore + 1);
    EXPECT_FALSE(d.tools.fakes["newFile"]->takesDrops);
    EXPECT_EQ(shelf->dropsOffered, 1);
    EXPECT_FALSE(d.host->isHighlighted());
    EXPECT_FALSE(d.panel.isShown()) << "a drag is not a click";
}

// The tray this desktop session started: the trayer that is our sibling process.
pid_t sessionTray() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state, ppid;
        if (!(stat >> pid >> comm >> state >> ppid)) continue;
        if (comm == "(trayer)" && std::stoi(ppid) == static_cast<int>(::getppid())) return std::stoi(pid);
    }
    return 0;
}

TEST(StatusItemDesktop, TheIconDocksAgainWhenTheTrayRestarts) {
    Desktop d;
    ASSERT_NE(d.host, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.host->isDocked(); }, patience));
    const pid_t tray = sessionTray();
    ASSERT_GT(tray, 0) << "no trayer of this session found";

    ASSERT_EQ(::kill(tray, SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.host->isDocked(); }, patience)) << "the tray's end went unnoticed";
    EXPECT_EQ(d.item->button()->screenRect(), std::nullopt);

    QProcess restarted;
    restarted.start(
        QStringLiteral("trayer"),
        {QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true"),
         QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
         QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.host->isDocked(); }, patience)) << "not docked in the new tray";
    const xcb_window_t root = X11Support::rootWindow(X11Support::connection(), X11Support::defaultScreenNumber());
    EXPECT_NE(parentOf(d.host->windowId()), root);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.item->button()->screenRect().value_or(QRect()).width() >= 22; }, patience))
        << "a one-pixel icon after docking again";

    // A click still opens the panel under the icon's new place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.host->isOnScreen(); }, patience));
    const int clicksBefore = d.clicks;
    ASSERT_TRUE(clickAt(d.settledIconCentre()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.clicks == clicksBefore + 1; }, patience)) << "the click did not reach the icon";
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.panel.isShown(); }, patience));
    d.panel.hide();
    restarted.terminate();
    restarted.waitForFinished(5000);
}

}  // namespace
