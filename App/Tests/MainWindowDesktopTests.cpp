// The main window over the program's real tools on a real X11 desktop, driven
// by xdotool as a user would: the detail pane draws a newly chosen tool's page
// at once, without the pointer passing over it.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <cstdlib>

#include "App/AppDelegate.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Linux/SingleInstance.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/UI/MainWindowController.h"

namespace {

constexpr int patience = 10000;

bool run(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments) == 0;
}

bool moveTo(QPoint p) {
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

bool clickAt(QPoint p) {
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                                           QStringLiteral("click"), QStringLiteral("1")});
}

// The screen's pixels over the area, as the window manager composed them.
QImage grabbed(const QRect& area) {
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// Whether the picture shows something drawn: text and symbols give a pane
// many colours, an undrawn one has its background's alone.
bool drawn(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 20; y += 2) {
        for (int x = 0; x < image.width() && colours.size() < 20; ++x) colours.insert(image.pixel(x, y));
    }
    return colours.size() >= 20;
}

// The window's place on the screen, as the X server has it.
QRect windowOnScreen(xcb_window_t window) {
    xcb_connection_t* c = X11Support::connection();
    const xcb_window_t root = X11Support::rootWindow(c, X11Support::defaultScreenNumber());
    QRect out;
    if (auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr)) {
        if (auto* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr)) {
            out = QRect(at->dst_x, at->dst_y, size->width, size->height);
            std::free(size);
        }
        std::free(at);
    }
    return out;
}

// What an xdotool or wmctrl command prints, trimmed; empty when it fails.
QString output(const QString& program, const QStringList& arguments) {
    QProcess run;
    run.start(program, arguments);
    if (!run.waitForFinished(5000) || run.exitCode() != 0) return {};
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

// The main window the program itself shows, and beside it, never on the screen,
// the same window made here over the same tools and at the same size: it says
// where the real one has its tabs, tiles and detail pane.
// The share of the pixels that differ between two pictures of the same size.
double differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1;
    qint64 differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
    }
    return static_cast<double>(differ) / (static_cast<double>(a.width()) * a.height());
}

struct ProgramMainWindow {
    QProcess program;
    xcb_window_t window = 0;
    QRect frame;  // the real window's client area on the screen
    TestServices test;
    ToolRegistry registry{AppDelegate::tools(test.services, {}), test.services.sharedDefaults};
    MainWindowController mirror{registry, MainActions{[] {}, [] {}, [] {}, [] {}}, test.services.notifications};

    ~ProgramMainWindow() {
        program.terminate();
        program.waitForFinished(10000);
    }

    // Started, its window brought up by a second start, and maximised by the
    // window manager on a request as a double click on the title sends.
    void start() {
        const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/pellomar-kit");
        AppGroup::defaults()->set("onboarding.done", true);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(exe, {});
        ASSERT_TRUE(program.waitForStarted(patience));
        const QString socket = SingleInstance(QStringLiteral("instance")).socketPath();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, patience));
        ASSERT_EQ(QProcess::execute(exe, {}), 0);
        // The one the window manager lists (the tray icon, docked in the tray, is not).
        QString id;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const QString& line : output(QStringLiteral("wmctrl"), {QStringLiteral("-l")}).split(u'\n')) {
                    const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
                    if (fields.size() >= 4 && fields.mid(3).join(u' ') == QStringLiteral("Pellomar Kit")) id = fields[0];
                }
                return !id.isEmpty();
            },
            patience))
            << "no main window";
        window = id.toUInt(nullptr, 16);
        ASSERT_TRUE(run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-b"),
                                                   QStringLiteral("add,maximized_vert,maximized_horz")}));
        const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                frame = windowOnScreen(window);
                return frame.width() >= screenWidth - 40;
            },
            patience))
            << "not maximised";
        QTest::qWait(500);  // the program's layout at the new size, and the window manager's drawing of it
        frame = windowOnScreen(window);
        for (PellomarTool* tool : registry.tools()) registry.setEnabled(true, tool->id());
        mirror.show(std::string());
        mirror.window()->setAttribute(Qt::WA_DontShowOnScreen);
        mirror.window()->resize(frame.size());
        QApplication::processEvents();
    }

    // Where a widget of the mirror is on the real window.
    QRect where(QWidget& widget) {
        QApplication::processEvents();
        return QRect(frame.topLeft() + widget.mapTo(mirror.window(), QPoint(0, 0)), widget.size());
    }
    QRect pane() { return where(*mirror.window()->findChild<QWidget*>(QStringLiteral("detailPane"))); }

    // Clicks the tab of that title, then the tile of the tool.
    void choose(const QString& tabTitle, const std::string& tool) {
        auto* tabs = mirror.window()->findChild<QTabBar*>(QStringLiteral("sectionPicker"));
        int tab = 0;
        while (tab < tabs->count() && tabs->tabText(tab) != tabTitle) ++tab;
        ASSERT_LT(tab, tabs->count()) << tabTitle.toStdString();
        ASSERT_TRUE(clickAt(where(*tabs).topLeft() + tabs->tabRect(tab).center()));
        tabs->setCurrentIndex(tab);
        QTest::qWait(300);  // the real window's middle column shows that tab
        auto* tile = mirror.window()->findChild<QAbstractButton*>(QStringLiteral("Tile:") + QString::fromStdString(tool));
        ASSERT_TRUE(tile) << tool;
        ASSERT_TRUE(clickAt(where(*tile).center()));
    }
};

// Maximised, as the issue was seen under mutter: going from one tool's page to
// another's, the pane shows the new page while the pointer stays over the
// tile clicked, and again once it has gone elsewhere; what it shows then is
// what it shows once the pointer has passed over it.
TEST(MainWindowUnderWindowManager, TheDetailPaneDrawsEachChosenPageAtOnce) {
    ProgramMainWindow w;
    ASSERT_NO_FATAL_FAILURE(w.start());
    QImage last;
    // Back and forth a few times: the blank pane was seen on some changes of page, not on each.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const auto& [tab, tool] : {std::pair{QStringLiteral("System"), std::string("appearanceSchedule")},
                                        std::pair{QStringLiteral("Files"), std::string("shelf")}}) {
            SCOPED_TRACE(tool);
            ASSERT_NO_FATAL_FAILURE(w.choose(tab, tool));
            const QRect pane = w.pane();
            EXPECT_TRUE(QTest::qWaitFor([&] { return drawn(grabbed(pane)); }, 5000))
                << "the pane stayed blank with the pointer on the tile";
            // Away from the pane, over the middle column's empty lower part.
            ASSERT_TRUE(moveTo(QPoint(pane.left() - 200, pane.bottom() - 40)));
            QTest::qWait(300);
            const QImage before = grabbed(pane);
            EXPECT_TRUE(drawn(before)) << "the pane is blank with the pointer away";
            // Over the pane's header, which has nothing that follows the pointer.
            ASSERT_TRUE(moveTo(pane.topLeft() + QPoint(pane.width() / 2, 10)));
            QTest::qWait(300);
            const QImage after = grabbed(pane);
            // A text or control that follows the pointer or the clock may change; a page drawn only in part differs widely.
            EXPECT_LT(differing(before, after), 0.05) << "the pane showed another picture before the pointer passed over it";
            if (!last.isNull()) {
                EXPECT_GT(differing(after, last), 0.05) << "the pane still shows the page before";
            }
            last = after;
        }
    }
}

}  // namespace
