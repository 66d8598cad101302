// The tray icon and the panel on a real X11 desktop (Xvfb, openbox, trayer at
// the top right), driven by xdotool as a user would.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <xcb/xcb.h>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/StatusItemHostFactory.h"
#include "PellomarCore/Linux/SystemTrayStatusItemHost.h"
#include "PellomarCore/Linux/X11PanelDesktop.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/XEmbedStatusItemHost.h"
#include "PellomarCore/Ports/TrayGlyphColour.h"
#include "PellomarCore/UI/HomePanelView.h"
#include "PellomarCore/UI/MainMenu.h"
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
    XcbClient x11;
    MenuBarPanelController panel{center, makePanelDesktop(x11)};
    XEmbedStatusItemHost* host = nullptr;
    int clicks = 0;
    std::unique_ptr<StatusItemController> item;
};

// The icon as a StatusNotifier item: a host that asks the item for its menu
// (as panels do on a right click) gets the program's menu under the pointer.
// First in this file: Qt decides once per process whether its tray icons go
// over D-Bus, the first time one is made.
TEST(StatusItemDesktop, AStatusNotifierHostsMenuRequestOpensTheProgramsMenu) {
    QProcess host;
    host.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pellomar-status-notifier-host"), {});
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += host.readAllStandardOutput();
            return said.contains("ready\n");
        },
        patience))
        << host.readAllStandardError().toStdString();

    MainMenu menu({}, nullptr);
    {
        SystemTrayStatusItemHost item;
        item.setMenu(menu.trayMenu());
        item.setImage(StatusItemController::image(MenuBarIndicator::none, Qt::black));
        EXPECT_TRUE(item.isTrayPresent());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                said += host.readAllStandardOutput();
                return said.contains("item ");
            },
            patience))
            << "the item never registered";
        ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("300")}));
        host.write("menu 900 300\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.trayMenu()->isVisible(); }, patience)) << "no menu on the host's request";
        EXPECT_TRUE(menu.trayMenu()->geometry().contains(QPoint(901, 301)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.trayMenu()->windowHandle()->isExposed(); }, patience));
        QTest::qWait(300);  // drawn
        const QString shot =
            QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../status-notifier-menu.png"));
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(shot));
        menu.trayMenu()->hide();
    }
    host.closeWriteChannel();
    ASSERT_TRUE(host.waitForFinished(5000));
}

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

    // A click opens the panel under the icon, inside the screen's free area,
    // and the panel takes the focus.
    std::vector<LogRecord> lines;
    Log::setSink([&](const LogRecord& r) { lines.push_back(r); });
    ASSERT_TRUE(clickAt(d.settledIconCentre()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.clicks == 1; }, patience)) << "the click did not reach the icon";
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.panel.isShown(); }, patience));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines.size() >= 2; }, patience));
    Log::setSink({});
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "Status item clicked");
    EXPECT_NE(lines[1].message.find("key: true"), std::string::npos) << lines[1].message;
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

// The tray of this desktop: a trayer on our display (the session's, or the one
// a test started in its place).
pid_t sessionTray() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    const std::string ours = std::string("DISPLAY=") + display;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm;
        if (!(stat >> pid >> comm) || comm != "(trayer)") continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(environ, variable, '\0');) {
            if (variable == ours) return std::stoi(pid);
        }
    }
    return 0;
}

// Every test of this program shares the desktop's tray: a test that ends it
// starts one like the session's again before it ends, so the tests that follow,
// in whatever order, find the desktop as the session made it.
struct SessionTrayComesBack {
    ~SessionTrayComesBack() {
        (void)QTest::qWaitFor([] { return !XEmbedStatusItemHost::trayPresent(); }, 2000);
        if (XEmbedStatusItemHost::trayPresent()) return;
        // The window manager takes the ended tray's strip out of the work area
        // in its own time: until it has, a strip there says nothing of the new tray.
        (void)QTest::qWaitFor([] { return workAreaTop() == 0; }, 5000);
        // As the session starts it: the tray is up once it holds its strip along
        // the top of the work area. A trayer (GTK 2) started on a busy machine
        // was seen to own the tray and stay one pixel wide without its strip, so
        // the next test's icon never showed: then it is started again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            qint64 pid = 0;
            QProcess::startDetached(QStringLiteral("trayer"),
                                    {QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--SetPartialStrut"),
                                     QStringLiteral("true"), QStringLiteral("--edge"), QStringLiteral("top"),
                                     QStringLiteral("--align"), QStringLiteral("right"), QStringLiteral("--widthtype"),
                                     QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")},
                                    QString(), &pid);
            if (QTest::qWaitFor([] { return XEmbedStatusItemHost::trayPresent() && workAreaTop() == 24; }, 10000)) return;
            std::fprintf(stderr, "the session's tray did not take its strip (tray %s, work area top %d): started again\n",
                         XEmbedStatusItemHost::trayPresent() ? "owned" : "not owned", workAreaTop());
            if (pid > 0) ::kill(pid_t(pid), SIGTERM);
            (void)QTest::qWaitFor([] { return !XEmbedStatusItemHost::trayPresent(); }, 2000);
        }
    }

    // Where the work area begins: below the tray's strip once it holds one.
    static int workAreaTop() {
        xcb_connection_t* c = X11Support::connection();
        const xcb_window_t root = X11Support::rootWindow(c, X11Support::defaultScreenNumber());
        const auto area = X11Support::property32(c, root, X11Support::atoms(c, {"_NET_WORKAREA"})[0], XCB_ATOM_CARDINAL);
        return area.size() >= 4 ? int(area[1]) : -1;
    }
};

// Ends the session's tray, for a test that starts one of its own.
bool endSessionTray() {
    if (const pid_t tray = sessionTray(); tray && ::kill(tray, SIGTERM) != 0) return false;
    return QTest::qWaitFor([] { return !XEmbedStatusItemHost::trayPresent(); }, patience);
}

// Starts a trayer at the top right like the session's, with `extra` options.
void startTray(QProcess& tray, const QStringList& extra) {
    tray.start(QStringLiteral("trayer"),
               QStringList{QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--SetPartialStrut"),
                           QStringLiteral("true"), QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                           QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("24")} +
                   extra);
}

double luminance(QRgb p) {
    return (0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)) / 255;
}

// What the screen shows of the docked icon and of the tray just left of it.
struct IconPicture {
    QImage icon;
    QRgb tray = 0;
};

// Whether the picture shows what the icon draws: a symbol, drawn with some
// pixels far from the tray's colour.
double strongestContrast(const IconPicture& picture) {
    double contrast = 0;
    for (int y = 0; y < picture.icon.height(); ++y) {
        for (int x = 0; x < picture.icon.width(); ++x) {
            contrast = std::max(contrast, std::abs(luminance(picture.icon.pixel(x, y)) - luminance(picture.tray)));
        }
    }
    return contrast;
}

// A picture of the icon once the server shows its symbol; also saved beside
// the build, eight times enlarged, for a person to look at.
IconPicture pictureOfIcon(const QRect& icon, const QString& name) {
    IconPicture picture;
    QImage screen;
    (void)QTest::qWaitFor(
        [&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            picture = {screen.copy(icon), screen.pixel(icon.left() - 6, icon.center().y())};
            return strongestContrast(picture) > 0.6;
        },
        patience);
    const QString shot = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../%1.png").arg(name));
    screen.copy(icon.adjusted(-40, 0, 0, 0)).scaled(icon.width() * 8 + 320, icon.height() * 8).save(shot);
    return picture;
}

// A right click on the icon opens the program's menu under the pointer, and
// choosing About in it opens the About window; a left click still opens the panel.
TEST(StatusItemDesktop, ARightClickOpensTheProgramsMenuAndAboutOpensItsWindow) {
    MainMenu menu({}, nullptr);
    Desktop d;
    ASSERT_NE(d.host, nullptr);
    d.host->setMenu(menu.trayMenu());
    EXPECT_TRUE(d.host->isTrayPresent());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.host->isDocked() && d.host->isOnScreen(); }, patience));
    const QPoint icon = d.settledIconCentre();

    QMenu* shown = menu.trayMenu();
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()),
                                                QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible() && shown->windowHandle()->isExposed(); }, patience))
        << "no menu on a right click";
    EXPECT_EQ(d.clicks, 0) << "a right click is not a click";
    QStringList titles;
    for (QAction* a : shown->actions())
        if (!a->isSeparator()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"About Pellomar Kit", "Open Pellomar Kit", "Settings…", "Pellomar Kit Help",
                                   "Report a problem…", "Quit Pellomar Kit"}));
    const QString shot = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tray-menu.png"));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(shot));

    const QRect about = shown->actionGeometry(menu.action("About Pellomar Kit")).translated(shown->geometry().topLeft());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->geometry().contains(about.center()); }, patience));
    ASSERT_TRUE(clickAt(about.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.aboutWindow() && menu.aboutWindow()->isVisible(); }, patience))
        << "About did not open its window";
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(menu.aboutWindow()->windowTitle(), "About Pellomar Kit");
    menu.aboutWindow()->close();

    ASSERT_TRUE(clickAt(icon));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.panel.isShown(); }, patience)) << "the left click opens the panel";
    EXPECT_EQ(d.clicks, 1);
    d.panel.hide();
}

TEST(StatusItemDesktop, TheIconDocksAgainWhenTheTrayRestarts) {
    SessionTrayComesBack tray;
    Desktop d;
    ASSERT_NE(d.host, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.host->isDocked(); }, patience));
    const pid_t session = sessionTray();
    ASSERT_GT(session, 0) << "no trayer of this session found";

    ASSERT_EQ(::kill(session, SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.host->isDocked(); }, patience)) << "the tray's end went unnoticed";
    EXPECT_EQ(d.item->button()->screenRect(), std::nullopt);

    QProcess restarted;
    startTray(restarted, {QStringLiteral("--widthtype"), QStringLiteral("request")});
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

// A tray that has just taken the tray selection announces itself to every
// client. An icon made in between (the program started with the desktop's
// panel) finds the tray as the owner and asks to dock, then hears the
// announcement: it must not ask again. Asked twice, trayer embeds the icon
// twice, and now and then drops it back on the root window, where nothing
// shows it.
TEST(StatusItemDesktop, AnIconMadeAsTheTrayStartsIsEmbeddedOnce) {
    SessionTrayComesBack sessionTrayComesBack;
    ASSERT_TRUE(endSessionTray());
    QProcess tray;
    startTray(tray, {QStringLiteral("--widthtype"), QStringLiteral("request")});
    // Round trips only, no events handled: the tray's announcement waits
    // unread until the icon is there to hear it.
    QElapsedTimer waited;
    waited.start();
    while (!XEmbedStatusItemHost::trayPresent() && waited.elapsed() < patience) ::usleep(1000);
    ASSERT_TRUE(XEmbedStatusItemHost::trayPresent()) << "trayer did not start";
    // Held until the icon's moves are watched, so that none is missed.
    ::kill(pid_t(tray.processId()), SIGSTOP);

    Desktop d;
    ASSERT_NE(d.host, nullptr);
    xcb_connection_t* watcher = xcb_connect(nullptr, nullptr);
    const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(watcher, d.host->windowId(), XCB_CW_EVENT_MASK, &structure);
    // A round trip puts the watch in effect; then the tray's announcement is heard.
    std::free(xcb_get_input_focus_reply(watcher, xcb_get_input_focus(watcher), nullptr));
    QTest::qWait(200);
    ::kill(pid_t(tray.processId()), SIGCONT);

    ASSERT_TRUE(QTest::qWaitFor([&] { return d.host->isDocked(); }, patience));
    // The tray answers each request within milliseconds; a second embedding
    // has happened by now.
    QTest::qWait(1500);
    const xcb_window_t root = X11Support::rootWindow(X11Support::connection(), X11Support::defaultScreenNumber());
    int embeddings = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(watcher)) {
        if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY &&
            reinterpret_cast<xcb_reparent_notify_event_t*>(event)->parent != root) {
            ++embeddings;
        }
        std::free(event);
    }
    xcb_disconnect(watcher);
    EXPECT_EQ(embeddings, 1);
    EXPECT_TRUE(d.host->isDocked()) << "dropped out of the tray";
    EXPECT_NE(parentOf(d.host->windowId()), root);
    tray.terminate();
    tray.waitForFinished(5000);
}

// The icon sits on the tray's own colour, light or dark, with a symbol that
// stands out on it; with no tray at all it says once that it waits for one,
// and shows itself when one starts.
TEST(StatusItemDesktop, TheIconWaitsForATrayAndTakesOnTheTraysLook) {
    SessionTrayComesBack sessionTrayComesBack;
    ASSERT_TRUE(endSessionTray());

    std::vector<LogRecord> lines;
    Log::setSink([&](const LogRecord& r) { lines.push_back(r); });
    Desktop d;
    Log::setSink({});
    ASSERT_NE(d.host, nullptr) << "with no tray at all, our own icon waits for one";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("No system tray"), std::string::npos) << lines[0].message;
    EXPECT_FALSE(d.host->isDocked());

    struct TrayLook {
        const char* name;
        QStringList options;
        bool dark;
    };
    // Trays wider than the icon, so that their own colour shows beside it.
    const std::vector<TrayLook> looks{
        {"tray-light",
         {QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("80")},
         false},
        {"tray-dark",
         {QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("80"),
          QStringLiteral("--transparent"), QStringLiteral("true"), QStringLiteral("--alpha"), QStringLiteral("0"),
          QStringLiteral("--tint"), QStringLiteral("0x202020")},
         true},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        QProcess tray;
        startTray(tray, look.options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.host->isDocked() && d.host->isOnScreen(); }, patience));
        EXPECT_FALSE(d.host->hasAlphaVisual()) << "trayer offers no visual with alpha";
        d.settledIconCentre();
        const QRect icon = d.item->button()->screenRect().value_or(QRect());
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.host->glyphColour().has_value(); }, patience));
        const IconPicture picture = pictureOfIcon(icon, QString::fromLatin1(look.name));

        EXPECT_EQ(luminance(picture.tray) < 0.5, look.dark) << "the tray is not as dark as asked";
        const QImage& shown = picture.icon;
        for (const QPoint corner : {QPoint(0, 0), QPoint(shown.width() - 1, 0), QPoint(0, shown.height() - 1),
                                    QPoint(shown.width() - 1, shown.height() - 1)}) {
            EXPECT_EQ(QColor(shown.pixel(corner)).name(), QColor(picture.tray).name())
                << "corner " << corner.x() << "," << corner.y() << " is not the tray's colour";
        }
        // The symbol stands out: some of its pixels differ strongly from the tray.
        EXPECT_GT(strongestContrast(picture), 0.6);
        EXPECT_EQ(luminance(d.host->glyphColour()->rgb()) > 0.5, look.dark);

        tray.terminate();
        ASSERT_TRUE(tray.waitForFinished(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.host->isDocked(); }, patience));
    }
}

// A small system tray of the test's own, on a connection of its own: with
// `alpha`, like the panels of compositing desktops, it offers a visual with
// alpha; it has a background of its own, asks icons to draw in a colour of
// its choosing, and embeds the icon that asks to dock.
class TestTray {
public:
    explicit TestTray(QColor foreground, bool alpha = true, uint32_t background = 0x202020) {
        int screenNumber = 0;
        c_ = xcb_connect(nullptr, &screenNumber);
        const xcb_window_t root = X11Support::rootWindow(c_, screenNumber);
        xcb_visualid_t alphaVisual = 0;
        for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c_)); screens.rem > 0 && !alphaVisual;
             xcb_screen_next(&screens)) {
            for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0; xcb_depth_next(&depths)) {
                auto visuals = xcb_depth_visuals_iterator(depths.data);
                if (depths.data->depth == 32 && visuals.rem > 0) alphaVisual = visuals.data->visual_id;
            }
        }
        window_ = xcb_generate_id(c_);
        const uint32_t values[] = {background, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root, 1100, 0, 100, 24, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c_, window_);
        if (alpha) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, X11Support::atom(c_, "_NET_SYSTEM_TRAY_VISUAL"),
                                XCB_ATOM_VISUALID, 32, 1, &alphaVisual);
        }
        setForeground(foreground);
        const xcb_atom_t selection = X11Support::atom(c_, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
        xcb_set_selection_owner(c_, window_, selection, XCB_CURRENT_TIME);
        X11Support::sendClientMessage(c_, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, root, X11Support::atom(c_, "MANAGER"),
                                      XCB_CURRENT_TIME, selection, window_);
        opcode_ = X11Support::atom(c_, "_NET_SYSTEM_TRAY_OPCODE");
        xcb_flush(c_);
    }
    ~TestTray() { xcb_disconnect(c_); }  // the tray window goes with the connection

    // The foreground, error, warning and success colours, 16 bits a channel.
    void setForeground(QColor fg) {
        std::vector<uint32_t> colours(12, 0);
        colours[0] = uint32_t(fg.red()) * 257;
        colours[1] = uint32_t(fg.green()) * 257;
        colours[2] = uint32_t(fg.blue()) * 257;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, X11Support::atom(c_, "_NET_SYSTEM_TRAY_COLORS"),
                            XCB_ATOM_CARDINAL, 32, 12, colours.data());
        xcb_flush(c_);
    }
    // Takes the icons that asked to dock; call while waiting.
    void serve() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == opcode_ && message->data.data32[1] == 0) {
                const xcb_window_t icon = message->data.data32[2];
                xcb_reparent_window(c_, icon, window_, 70, 0);
                xcb_map_window(c_, icon);
                xcb_flush(c_);
            }
            std::free(event);
        }
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    xcb_atom_t opcode_ = 0;
};

TEST(StatusItemDesktop, OnATrayWithAlphaTheIconIsClearAroundAGlyphInTheTraysColour) {
    SessionTrayComesBack sessionTrayComesBack;
    ASSERT_TRUE(endSessionTray());
    Desktop d;
    ASSERT_NE(d.host, nullptr);
    TestTray tray(QColor(250, 200, 10));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tray.serve();
            return d.host->isDocked();
        },
        patience));
    EXPECT_TRUE(d.host->hasAlphaVisual());
    xcb_connection_t* c = X11Support::connection();
    auto geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, d.host->windowId()), nullptr);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->depth, 32) << "the icon's window has no alpha";
    std::free(geometry);
    EXPECT_EQ(d.host->glyphColour(), QColor(250, 200, 10));
    // Its corner is fully clear, for the tray to show its own background there.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tray.serve();
            return d.host->isOnScreen();
        },
        patience));
    // Read from the server: Qt draws the window shortly after it is shown.
    const auto corner = [&]() -> std::optional<uint32_t> {
        auto reply =
            xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, d.host->windowId(), 0, 0, 1, 1, ~0u), nullptr);
        std::optional<uint32_t> value;
        if (reply && xcb_get_image_data_length(reply) == 4) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, xcb_get_image_data(reply), 4);
            value = pixel;
        }
        std::free(reply);
        return value;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return corner() == 0u; }, patience)) << "the corner is not transparent";

    // The tray changes its colour (a switch to a dark theme): the icon follows.
    tray.setForeground(QColor(20, 20, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.host->glyphColour() == QColor(20, 20, 20); }, patience));
}

// A tray that asks for a dark symbol on its own dark background (a dark
// desktop theme's panel was seen to): the symbol is drawn in a colour that
// shows there instead.
TEST(StatusItemDesktop, ADarkColourAskedOnADarkTrayGivesWayToOneThatShows) {
    SessionTrayComesBack sessionTrayComesBack;
    ASSERT_TRUE(endSessionTray());
    Desktop d;
    ASSERT_NE(d.host, nullptr);
    const QColor background(0x1c, 0x1c, 0x1c);
    TestTray tray(QColor(0x2e, 0x34, 0x36), false, background.rgb() & 0xffffff);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tray.serve();
            return d.host->isDocked() && d.host->isOnScreen();
        },
        patience));
    EXPECT_FALSE(d.host->hasAlphaVisual());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            tray.serve();
            const auto glyph = d.host->glyphColour();
            return glyph && TrayGlyphColour::contrast(*glyph, background) >= 3;
        },
        patience))
        << "the symbol's colour: " << d.host->glyphColour().value_or(QColor()).name().toStdString();
    // The screen shows it so.
    const IconPicture picture =
        pictureOfIcon(d.item->button()->screenRect().value_or(QRect()), QStringLiteral("tray-dark-asked"));
    EXPECT_EQ(QColor(picture.tray).name(), background.name());
    EXPECT_GT(strongestContrast(picture), 0.6);
}

// The panel is a popup at the icon: a click anywhere else closes it, in the
// program's own main window too and in another program's window over it, and
// so does Escape while the main window is open.
TEST(StatusItemUnderWindowManager, AClickElsewhereOrEscapeClosesThePanel) {
    Desktop d;
    ASSERT_NE(d.host, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.host->isDocked() && d.host->isOnScreen(); }, patience))
        << "docked: " << d.host->isDocked() << ", tray: " << XEmbedStatusItemHost::trayPresent()
        << ", work area top: " << SessionTrayComesBack::workAreaTop() << ", icon " << d.host->windowId() << " in "
        << parentOf(d.host->windowId()) << " (root " << X11Support::rootWindow(X11Support::connection(), 0) << ")";
    const auto openPanel = [&] {
        const int before = d.clicks;
        if (!clickAt(d.settledIconCentre())) return false;
        return QTest::qWaitFor(
            [&] { return d.clicks == before + 1 && d.panel.isShown() && d.panel.panelWindow()->isActiveWindow(); }, patience);
    };
    // Big enough that it and the other program's window overlap wherever the
    // window manager puts them.
    QWidget main;
    main.setWindowTitle(QStringLiteral("Pellomar Kit"));
    main.resize(900, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.frameGeometry().top() > 0; }, patience));

    ASSERT_TRUE(openPanel());
    const QRect inMain = main.frameGeometry();
    ASSERT_TRUE(clickAt(QPoint(inMain.left() + 40, inMain.bottom() - 40)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.panel.isShown(); }, patience)) << "a click in the main window";

    ASSERT_TRUE(openPanel());
    ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.panel.isShown(); }, patience)) << "Escape";

    // Another program's window over the main window.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    const xcb_window_t window = xcb_generate_id(other);
    xcb_create_window(other, XCB_COPY_FROM_PARENT, window, screen->root, 200, 150, 900, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(other, window);
    xcb_flush(other);
    QRect otherRect;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            xcb_connection_t* c = X11Support::connection();
            auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
            auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            if (at) otherRect = QRect(at->dst_x, at->dst_y, 900, 600);
            std::free(at);
            std::free(attributes);
            return viewable && !otherRect.isEmpty();
        },
        patience));
    QTest::qWait(300);  // stacked and drawn
    ASSERT_TRUE(openPanel());
    const QRect both = otherRect.intersected(main.frameGeometry()).adjusted(0, 0, 0, -40);
    ASSERT_FALSE(both.isEmpty());
    const QPoint inOther(both.left() + 40, both.bottom());
    ASSERT_FALSE(d.panel.panelWindow()->frameGeometry().contains(inOther));
    ASSERT_TRUE(clickAt(inOther));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.panel.isShown(); }, patience)) << "a click in another program's window";
    xcb_disconnect(other);
}

}  // namespace
