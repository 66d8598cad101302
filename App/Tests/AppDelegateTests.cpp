#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>

#include "App/AppDelegate.h"
#include "BusDaemon.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/CoreTexts.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/Handbook.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/SingleInstance.h"
#include "PellomarCore/Linux/TerminationSignals.h"
#include "PellomarCore/Ports/StatusItemHost.h"
#include "PellomarCore/Testing/FakeTool.h"
#include "PellomarCore/Testing/TestServices.h"
#include "PellomarCore/Testing/WindowFakes.h"
#include "PellomarCore/UI/AlertTitle.h"
#include "PellomarCore/UI/Symbols.h"
#include "TempDir.h"
#include "WindowsShown.h"
#include "Xdotool.h"

namespace {

// The program's ten tools as fakes, with the shared store the test can seed.
struct FakeProgram {
    TestServices services;
    FakeLoginItem loginItem;
    FakeWorkspace workspace;
    FixedMotion motion;
    std::map<std::string, FakeTool*> fakes;
    std::unique_ptr<AppDelegate> delegate;

    explicit FakeProgram(std::initializer_list<const char*> disabled = {},
                         std::function<std::unique_ptr<StatusItemHost>()> makeHost = nullptr) {
        for (auto id : disabled) services.sharedDefaults.set(ToolRegistry::enabledKey(id), false);
        services.sharedDefaults.set("onboarding.done", true);
        delegate = std::make_unique<AppDelegate>(AppDelegate::Services{
            services.services, makeProgramTools(fakes), std::move(makeHost), nullptr, nullptr, loginItem, workspace, motion, {}});
    }
};

// A tray icon that shows nothing, on a desktop with or without a tray.
class QuietHost final : public StatusItemHost {
public:
    explicit QuietHost(bool tray) : tray_(tray) {}
    void setDelegate(StatusItemHostDelegate*) override {}
    void setImage(const QImage&) override {}
    void setAccessibilityLabel(const QString&) override {}
    void setHighlighted(bool) override {}
    const StatusItemButton* button() const override { return nullptr; }
    void setMenu(QMenu* menu) override { this->menu = menu; }
    bool isTrayPresent() const override { return tray_; }
    QMenu* menu = nullptr;

private:
    bool tray_;
};

// The program launched with a tray icon, whose menu the test chooses from.
struct TrayProgram {
    QuietHost* host = nullptr;
    FakeProgram program{{}, [this] {
                            auto made = std::make_unique<QuietHost>(true);
                            host = made.get();
                            return made;
                        }};
    TrayProgram() { program.delegate->applicationDidFinishLaunching(); }
    // Triggers the tray menu's entry of that text; false when there is none.
    bool choose(const QString& text) {
        if (!host || !host->menu) return false;
        for (QAction* action : host->menu->actions()) {
            if (action->text() != text) continue;
            action->trigger();
            return true;
        }
        return false;
    }
};

TEST(AppDelegate, NothingStartsBeforeLaunchAndDisabledToolsNeverStart) {
    FakeProgram program({"keepAwake"});
    for (const auto& [id, tool] : program.fakes) EXPECT_EQ(tool->starts, 0) << id;
    program.delegate->applicationDidFinishLaunching();
    for (const auto& [id, tool] : program.fakes) EXPECT_EQ(tool->starts, id == "keepAwake" ? 0 : 1) << id;
    program.delegate->applicationWillTerminate();
}

// The real tool list: the Appearance schedule is its last entry, and building
// it starts nothing, arms nothing and stores nothing, also over services that
// offer no watchers, no local time and no appearance of their own.
TEST(AppDelegate, TheToolListEndsWithTheAppearanceScheduleAndBuildingItStartsNothing) {
    TestServices test;
    auto tools = AppDelegate::tools(test.services, {});
    ASSERT_FALSE(tools.empty());
    EXPECT_EQ(tools.back()->id(), "appearanceSchedule");
    EXPECT_EQ(tools.back()->category(), ToolCategory::system);
    test.scheduler.runPending();
    EXPECT_EQ(test.scheduler.activeTimers(), 0u);
    for (const auto& [key, value] : test.standardDefaults.snapshot()) {
        EXPECT_NE(key.rfind("appearanceSchedule.", 0), 0u) << key << " was written";
    }
    EXPECT_EQ(tools.back()->diagnosticDetail(), "off");
}

// The launch hands the program's menu to the tray icon; with a tray it shows
// no window, without one it shows the main window saying the icon needs a tray.
TEST(AppDelegate, WithoutATrayTheLaunchShowsTheMainWindowWithANote) {
    for (bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        QuietHost* host = nullptr;
        FakeProgram program({}, [&] {
            auto made = std::make_unique<QuietHost>(tray);
            host = made.get();
            return made;
        });
        program.delegate->applicationDidFinishLaunching();
        ASSERT_NE(host, nullptr);
        ASSERT_NE(host->menu, nullptr);
        EXPECT_EQ(host->menu->actions().first()->text(), "About Pellomar Kit");
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "MainWindow") window = w;
        if (tray) {
            EXPECT_TRUE(!window || !window->isVisible());
        } else {
            ASSERT_TRUE(window && window->isVisible());
            auto* note = window->findChild<QLabel*>(QStringLiteral("MainWindowNote"));
            ASSERT_NE(note, nullptr);
            EXPECT_TRUE(note->isVisible());
            EXPECT_TRUE(note->text().contains("system tray")) << note->text().toStdString();
        }
        program.delegate->applicationWillTerminate();
    }
}

// The main and settings windows build and rebuild their pages inside
// themselves: no part of a page flashes up as a window of its own on the way
// (on the desktop that is a window mapped for a moment, and under openbox it
// ends a shown desktop).
TEST(AppDelegate, TheMainAndSettingsWindowsShowNoOtherWindowOnTheWay) {
    TrayProgram tray;
    FakeProgram& program = tray.program;
    WindowsShown shown({QStringLiteral("MainWindow"), QStringLiteral("SettingsWindow")});
    program.delegate->applicationShouldHandleReopen();
    ASSERT_TRUE(tray.choose(QStringLiteral("Settings…")));
    ASSERT_TRUE(program.delegate->mainWindow() && program.delegate->settingsWindow());
    // A tool's change rebuilds the pages that show it.
    for (const auto& [id, tool] : program.fakes) tool->setIndicator(MenuBarIndicator::dot);
    QApplication::processEvents();
    EXPECT_EQ(shown.others, std::vector<std::string>{});
    program.delegate->applicationWillTerminate();
}

// The problem report's "Open mail" asks the desktop on a worker of its own: a
// long job on the program's shared worker (a move of New file's) does not hold
// the button. The shared worker here never runs anything, as a busy one.
TEST(AppDelegate, OpenMailIsAnsweredWhileTheSharedWorkerIsBusy) {
    TrayProgram tray;
    FakeProgram& program = tray.program;
    ASSERT_TRUE(tray.choose(QStringLiteral("Report a problem…")));
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("ReportProblemWindow")) window = w;
    }
    ASSERT_NE(window, nullptr);
    QPushButton* openMail = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Open mail")) openMail = button;
    }
    ASSERT_NE(openMail, nullptr);
    QTest::mouseClick(openMail, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            program.services.scheduler.runPending();
            return openMail->isEnabled();
        },
        5000))
        << "the answer waited for the shared worker";
    EXPECT_EQ(program.services.background.pending(), 0u);
    program.delegate->applicationWillTerminate();
}

TEST(AppDelegate, SigtermQuitsThroughTheQuitPathStoppingEachToolOnce) {
    FakeProgram program({"windowSnap"});
    program.delegate->applicationDidFinishLaunching();
    TerminationSignals signals([&] { program.delegate->terminate(); });
    ::raise(SIGTERM);
    // The signal arrives as an event of the loop and stops the running tools.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.fakes["shelf"]->stops == 1; }, 5000));
    program.delegate->terminate();  // a second request (the Quit command) changes nothing
    for (const auto& [id, tool] : program.fakes) EXPECT_EQ(tool->stops, id == "windowSnap" ? 0 : 1) << id;
}

// Every tool's symbol is one the program ships: a missing one would show as a
// blank in the panel, the main window and the first-run window.
TEST(AppDelegate, EveryToolsSymbolIsBundled) {
    TestServices services;
    for (const auto& tool : AppDelegate::tools(services.services, {}))
        EXPECT_TRUE(Symbols::exists(QString::fromStdString(tool->symbolName()))) << tool->id() << ": " << tool->symbolName();
}

TEST(AppDelegate, TheToolListHoldsKeepAwakeBuiltOverTheServices) {
    TestServices services;
    auto tools = AppDelegate::tools(services.services, {});
    auto it = std::find_if(tools.begin(), tools.end(), [](const auto& t) { return t->id() == "keepAwake"; });
    ASSERT_NE(it, tools.end());
    EXPECT_EQ((*it)->category(), ToolCategory::system);
    EXPECT_EQ((*it)->menuBarIndicator(), MenuBarIndicator::none);             // off at every launch
    EXPECT_TRUE(services.standardDefaults.contains("keepAwake.watchedApp"));  // its options live in the standard store
}

// The lines a word-wrapped label lays its plain text out in, at its width.
QStringList shownLines(const QLabel& label) {
    QStringList lines;
    for (const QString& paragraph : label.text().split(u'\n')) {
        QTextLayout layout(paragraph, label.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label.contentsRect().width());
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    return lines;
}

// The main window's Handbook tile, clicked: the handbook goes to the program
// set up for PDF files; without one, the user is told so and where the file is,
// in an alert wide enough for its title in the title bar and for the file's
// path on one line, in every language.
TEST(AppDelegate, TheHandbookOpensInThePdfProgramOrSaysWhereItIs) {
    for (const auto& [viewer, language] : {std::pair{true, "en"}, {false, "en"}, {false, "nl"}, {false, "fr"}}) {
        SCOPED_TRACE(std::string(viewer ? "a PDF program, " : "no PDF program, ") + language);
        Localization::setLanguage(language);
        FakeProgram program;
        if (viewer) program.workspace.types.insert("application/pdf");
        program.delegate->applicationDidFinishLaunching();
        program.delegate->applicationShouldHandleReopen();
        ASSERT_NE(program.delegate->mainWindow(), nullptr);
        QWidget* tile = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "MainWindow" && w->isVisible()) tile = w->findChild<QWidget*>("Tile:handbook");
        ASSERT_NE(tile, nullptr);
        QTest::mouseClick(tile, Qt::LeftButton);
        while (program.services.background.runNext()) {
        }
        program.services.scheduler.runPending();
        QApplication::processEvents();
        QMessageBox* said = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) said = box;
        if (viewer) {
            ASSERT_EQ(program.workspace.opened.size(), 1u);
            EXPECT_TRUE(program.workspace.opened[0].ends_with(".pdf")) << program.workspace.opened[0];
            EXPECT_EQ(said, nullptr);
        } else {
            EXPECT_TRUE(program.workspace.opened.empty());
            ASSERT_NE(said, nullptr) << "nothing visible happened";
            EXPECT_TRUE(said->informativeText().contains("App_App/getting-started.")) << said->informativeText().toStdString();
            const auto* text = said->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            ASSERT_NE(text, nullptr);
            const QString path = QString::fromStdString(
                Handbook::file(Bundle::find("App")->path(), Handbook::preferredLanguage()).value_or("").string());
            const QStringList lines = shownLines(*text);
            EXPECT_TRUE(lines.contains(path)) << "the path broken over lines: " << lines.join(u'|').toStdString();
            EXPECT_EQ(AlertTitle::shownTitle(*said).toStdString(), CoreTexts::localized("The handbook cannot be opened"));
            EXPECT_GE(said->width(), AlertTitle::neededWidth(AlertTitle::shownTitle(*said))) << said->windowTitle().toStdString();
            said->close();
        }
        program.delegate->applicationWillTerminate();
    }
    Localization::setLanguage("");
}

// The handbook in every language: more than one page, and in its text the
// name of every tool the program has, as the tool shows it in that language.
TEST(Handbook, EveryLanguageNamesEveryToolOverMoreThanOnePage) {
    const auto bundle = Bundle::find("App");
    ASSERT_TRUE(bundle);
    TestServices services;
    const auto tools = AppDelegate::tools(services.services, {});
    for (const char* language : {"en", "nl", "fr"}) {
        const QString pdf =
            QString::fromStdString((bundle->path() / (std::string("getting-started.") + language + ".pdf")).string());
        ASSERT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        ASSERT_TRUE(info.waitForFinished(10000));
        const auto pages =
            QString::fromUtf8(info.readAllStandardOutput()).section(QStringLiteral("Pages:"), 1).trimmed().section(u'\n', 0, 0);
        EXPECT_GE(pages.toInt(), 2) << language;
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(10000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        Localization::setLanguage(language);
        for (const auto& tool : tools)
            EXPECT_TRUE(words.contains(QString::fromStdString(tool->name()))) << language << ": " << tool->name();
    }
    Localization::setLanguage("");
}

// The id of the mapped window of this title on the test's screen; empty when none is.
QString shownWindow(const QString& title) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^") + title + QStringLiteral("$")})
        .value_or(QString())
        .section(u'\n', 0, 0);
}

bool windowShown(const QString& title) {
    return !shownWindow(title).isEmpty();
}

// The window of that title that the window manager manages (the tray icon,
// docked in the tray, is not one of them), as a decimal id like xdotool's.
QString managedWindow(const QString& title) {
    QProcess wmctrl;
    wmctrl.start(QStringLiteral("wmctrl"), {QStringLiteral("-l")});
    wmctrl.waitForFinished(5000);
    for (const QString& line : QString::fromUtf8(wmctrl.readAllStandardOutput()).split(u'\n')) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 4 && fields.mid(3).join(u' ') == title) return QString::number(fields[0].toULongLong(nullptr, 16));
    }
    return {};
}

bool isViewable(const QString& window) {
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    info.waitForFinished(5000);
    return info.readAllStandardOutput().contains("IsViewable");
}

// The window carries an icon of its own (_NET_WM_ICON) of 32 pixels or more.
bool hasLargeIcon(const QString& window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")});
    xprop.waitForFinished(5000);
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    return out.contains(QStringLiteral("Icon (32 x 32)")) || out.contains(QStringLiteral("Icon (64 x 64)"));
}

// The real program: a second start hands over to the first and ends, and the
// first shows its main window, with the program's icon, also when that window
// was minimized (restored, raised and active); SIGTERM ends the first cleanly.
TEST(Program, SecondStartHandsOverAndSigtermEndsCleanly) {
    const QString exe = QCoreApplication::applicationDirPath() + "/pellomar-kit";
    ASSERT_TRUE(QFile::exists(exe));
    AppGroup::defaults()->set("onboarding.done", true);
    QProcess first;
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    const QString socket = SingleInstance(QStringLiteral("instance")).socketPath();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000)) << socket.toStdString();

    auto startAgain = [&] {
        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(exe, {});
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(second.readAll().contains("already running"));
    };
    const QString title = QStringLiteral("Pellomar Kit");
    startAgain();
    EXPECT_EQ(first.state(), QProcess::Running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowShown(title); }, 10000)) << "the main window came forward";
    EXPECT_FALSE(windowShown(QStringLiteral("Welcome to Pellomar Kit"))) << "the first run was done";

    // The window manager lists a window a moment after it is shown.
    QString window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = managedWindow(title)).isEmpty(); }, 10000)) << "managed";
    EXPECT_TRUE(hasLargeIcon(window)) << "the window shows the program's icon";
    xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isViewable(window); }, 5000)) << "minimized";
    startAgain();
    EXPECT_TRUE(QTest::qWaitFor([&] { return isViewable(window); }, 10000)) << "restored";
    EXPECT_TRUE(QTest::qWaitFor([&] { return xdotool({QStringLiteral("getactivewindow")}) == window; }, 5000)) << "active";

    first.terminate();  // SIGTERM
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
    // The quick way out still runs the program's own teardown: the socket is removed.
    EXPECT_FALSE(QFile::exists(socket));
    // No window of the program stays behind, the tray icon's included (the
    // server removes what the program left to it as its connection closes).
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Pellomar Kit")})
                .value_or(QString())
                .isEmpty();
        },
        5000));
}

// Starts the real program on a new account: HOME is `home` and the XDG folders are the defaults in it.
void startOnANewAccount(QProcess& program, const TempDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) env.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationDirPath() + "/pellomar-kit", {});
}

// The real program on a new account: a home with no ~/.local and no ~/.config.
// It makes its own folders (private to the user) and runs.
TEST(Program, StartsFromAnEmptyHome) {
    TempDir home;
    QProcess program;
    startOnANewAccount(program, home);
    ASSERT_TRUE(program.waitForStarted(5000));
    const QString socket = SingleInstance(QStringLiteral("instance")).socketPath();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000)) << program.readAll().toStdString();
    const auto settings = home.path() / ".config" / "pellomar-kit";
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::is_directory(settings); }, 5000));
    EXPECT_EQ(std::filesystem::status(settings).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    EXPECT_EQ(program.state(), QProcess::Running);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
}

// The settings files as the disk holds them: each name with its inode (a
// write replaces the file by a new one) and the time of its last change.
std::map<std::string, std::string> settingsOnDisk() {
    std::map<std::string, std::string> files;
    const auto folder = FileDefaults::pathForSuite(ProgramIdentity::bundleIdentifier).parent_path();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0) continue;
        files[entry.path().filename().string()] = std::to_string(st.st_ino) + " changed " + std::to_string(st.st_mtim.tv_sec) +
                                                  "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return files;
}

// Starts the real program and waits until it has launched (it takes its bus
// name from the event loop once launching is done), then ends it with SIGTERM.
void startAndQuit() {
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationDirPath() + "/pellomar-kit", {});
    ASSERT_TRUE(program.waitForStarted(5000));
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bus->isServiceRegistered(QString::fromLatin1(ProgramIdentity::bundleIdentifier)); }, 10000))
        << program.readAll().toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
}

// Once the first launch has stored what it stores, a start and a quit in which
// the user changes nothing write no settings file: a write of values that are
// already there would still replace the file, and with it what another process
// stored meanwhile.
TEST(Program, AStartAndQuitThatChangeNothingWriteNoSettings) {
    AppGroup::defaults()->set("onboarding.done", true);
    startAndQuit();  // the first launch's own values are stored by now
    const auto before = settingsOnDisk();
    ASSERT_TRUE(before.count(ProgramIdentity::bundleIdentifier + std::string(".json")));
    startAndQuit();
    EXPECT_EQ(settingsOnDisk(), before);
}

// The real program's first run on a new account, clicked through with its
// default choices: Return presses the default button (Next, then Done) until
// the window closes. The program keeps running, and the choices are applied
// (start at login, on by default, wrote the login item into this HOME).
TEST(Program, TheFirstRunWithItsDefaultChoicesRunsToTheEnd) {
    TempDir home;
    QProcess program;
    startOnANewAccount(program, home);
    ASSERT_TRUE(program.waitForStarted(5000));
    const QString title = QStringLiteral("Welcome to Pellomar Kit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowShown(title); }, 10000)) << program.readAll().toStdString();

    int presses = 0;
    for (; presses < 30 && program.state() == QProcess::Running; ++presses) {
        const QString window = shownWindow(title);
        if (window.isEmpty()) break;
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
                 QStringLiteral("Return")});
        // A user's pace: each page is on screen, and its content checked, before the next press.
        QTest::qWait(400);
    }
    ASSERT_EQ(program.state(), QProcess::Running) << "after " << presses << " presses: " << program.readAll().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowShown(title); }, 5000)) << presses << " presses did not end the first run";
    EXPECT_FALSE(program.waitForFinished(1000)) << "the program ended: " << program.readAll().toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / ".config" / "autostart" / "org.pellomar.Kit.desktop"));

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
}

// The first-run window comes back with --show-onboarding, and closing it marks the first run done.
TEST(Program, ShowOnboardingBringsTheFirstRunBackAndClosingItIsRemembered) {
    const QString exe = QCoreApplication::applicationDirPath() + "/pellomar-kit";
    AppGroup::defaults()->set("onboarding.done", true);
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(exe, {QStringLiteral("--show-onboarding")});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return windowShown(QStringLiteral("Welcome to Pellomar Kit")); }, 10000));
    EXPECT_FALSE(AppGroup::defaults()->boolean("onboarding.done").value_or(false)) << "the argument forgot the first run";

    QProcess::execute(QStringLiteral("wmctrl"), {QStringLiteral("-c"), QStringLiteral("Welcome to Pellomar Kit")});
    EXPECT_TRUE(QTest::qWaitFor([] { return AppGroup::defaults()->boolean("onboarding.done") == true; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !windowShown(QStringLiteral("Welcome to Pellomar Kit")); }, 5000));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
}

// The real program on a session bus that is killed and started again at the
// same address: once the bus is back the program owns its name there again,
// so the file-manager module, which starts the program whenever nobody owns
// that name, does not start a second copy.
TEST(Program, OwnsItsBusNameAgainOnceTheSessionBusIsBack) {
    TempDir dir;
    BusDaemon daemon(dir / "bus");
    ASSERT_TRUE(daemon.start());
    AppGroup::defaults()->set("onboarding.done", true);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemon.address());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationDirPath() + "/pellomar-kit", {});
    ASSERT_TRUE(program.waitForStarted(5000));
    const QString name = QString::fromLatin1(ProgramIdentity::bundleIdentifier);
    {
        NameAsker bus(daemon.address());
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus.hasOwner(name); }, 10000)) << program.readAll().toStdString();
    }

    daemon.kill();
    ASSERT_TRUE(daemon.start());
    {
        NameAsker bus(daemon.address());
        EXPECT_TRUE(QTest::qWaitFor([&] { return bus.hasOwner(name); }, 15000))
            << "nobody owns the name after the bus came back\n"
            << program.readAll().toStdString();
    }
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
}

// The real program on a desktop with no system tray at all (no XEmbed tray, no
// StatusNotifier host): every launch shows the main window, which says that
// the icon needs a tray. Run on a desktop of its own, started without a tray.
TEST(ProgramWithoutTray, EveryLaunchShowsTheMainWindowWithANote) {
    const QString exe = QCoreApplication::applicationDirPath() + "/pellomar-kit";
    AppGroup::defaults()->set("onboarding.done", true);
    const QString title = QStringLiteral("Pellomar Kit");
    for (int launch = 1; launch <= 2; ++launch) {
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(exe, {});
        ASSERT_TRUE(program.waitForStarted(5000));
        QString window;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(window = managedWindow(title)).isEmpty() && isViewable(window); }, 10000))
            << "launch " << launch << ": no main window; " << program.readAll().toStdString();
        if (launch == 1) {
            QTest::qWait(500);  // drawn
            const QString shot = QCoreApplication::applicationDirPath() + "/../no-tray-main-window.png";
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
        }
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return managedWindow(title).isEmpty(); }, 5000));
    }
}

}  // namespace
