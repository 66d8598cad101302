// The New file tool on a private desktop (the desktop lane's Xvfb, openbox and
// session bus), over its real Linux ports: requests arrive as files plus a ring
// on the bus, the file manager is a small org.freedesktop.FileManager1 of the
// test's own, and the front-window shortcut is typed with xdotool over a
// stand-in window that carries Nautilus's window properties.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMap>
#include <QMimeData>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "NewFileTool/Core/CutList.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "NewFileTool/Linux/FreedesktopFileManager.h"
#include "NewFileTool/Linux/QtFileClipboard.h"
#include "NewFileTool/Linux/SessionBusNotifier.h"
#include "NewFileTool/Linux/X11KeyPoster.h"
#include "NewFileTool/Testing/FakeNewFilePorts.h"
#include "NewFileTool/UI/FrontWindowOption.h"
#include "NewFileTool/UI/NewFileTool.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Linux/QtImageEncoder.h"
#include "PellomarCore/Linux/QtScheduler.h"
#include "PellomarCore/Linux/X11Support.h"
#include "PellomarCore/Linux/X11Windows.h"
#include "PellomarCore/Linux/XcbHotKeyBackend.h"
#include "Xdotool.h"

using WindowLocations = QMap<QString, QStringList>;
// Declaring the map type lets it travel in a QVariant; the D-Bus registration in SetUp then
// marshals it as a dictionary from string to a list of strings for the OpenWindowsWithLocations
// property.
Q_DECLARE_METATYPE(WindowLocations)

namespace {

namespace fs = std::filesystem;

// The file manager's D-Bus face: records ShowItems, publishes window locations.
class FakeFileManager1 final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
    Q_PROPERTY(WindowLocations OpenWindowsWithLocations READ openWindowsWithLocations)
public:
    // Accumulates the URIs of every ShowItems call, in order of arrival, so a test can check both
    // what was shown and how many items were shown.
    QStringList shown;
    // Keyed by a window's object path, each value lists that window's location URIs (one per tab);
    // tests rewrite it between runs, and the property reads it on each call.
    WindowLocations locations;
    WindowLocations openWindowsWithLocations() const { return locations; }

public Q_SLOTS:
    // The second argument is ignored; only the URIs are recorded.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// Polls the condition and pumps the Qt event loop for up to 20 ms per round, so D-Bus replies,
// timers and X events are delivered meanwhile. It returns true as soon as the condition holds (at
// once if it already does) and false once more than ms have elapsed.
bool waitFor(const std::function<bool()>& condition, int ms = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class NewFileToolDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        Localization::setLanguage("en");
        // The map type must be registered before the fake exports its property, or the property
        // cannot be marshalled on the bus.
        qDBusRegisterMetaType<WindowLocations>();
        // The pid in the name keeps concurrent runs apart, and the removal clears a tree left by
        // an earlier run with the same pid.
        root = fs::temp_directory_path() / ("newfile-desktop-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "docs");
        // The file manager runs as a client of its own on the session bus.
        fmBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager")));
        ASSERT_TRUE(fmBus->isConnected());
        // The object is registered before the service name is claimed, so a caller that sees the
        // name already finds the object at its path.
        ASSERT_TRUE(fmBus->registerObject(QString::fromLatin1(FreedesktopFileManager::path), &fm,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(fmBus->registerService(QString::fromLatin1(FreedesktopFileManager::service)));
        newFile.notifier = &notifier;
        newFile.clipboard = &clipboard;
        newFile.terminal = &terminal;
        newFile.alerts = &alerts;
        newFile.sandboxed = false;
        // Always takes the first offered kind, so no chooser dialog opens.
        newFile.chooseKind = [](const std::vector<FileKind>& kinds) { return std::optional<FileKind>(kinds.front()); };
        services.background = &background;
        tool = std::make_unique<NewFileTool>(services, newFile);
    }
    void TearDown() override {
        // The tool goes first, so it stops listening before the fake's object and name leave the
        // bus.
        tool.reset();
        fmBus->unregisterService(QString::fromLatin1(FreedesktopFileManager::service));
        fmBus->unregisterObject(QString::fromLatin1(FreedesktopFileManager::path));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
        fs::remove_all(root);
    }
    // What the file-manager extension does: a request file, then the ring.
    void send(FinderRequest::Action action, const fs::path& folder) {
        // A separately named connection makes the ring come from another bus client, as it would
        // from the extension.
        SessionBusNotifier extension(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("extension")));
        FinderRequest request{std::move(action), folder.string(), FinderRequest::date(clock.now())};
        // RequestChannel::send must return a false result here; the request is written first and
        // the ring follows.
        ASSERT_FALSE(RequestChannel::send(request, extension));
    }

    fs::path root;
    std::unique_ptr<QDBusConnection> fmBus;
    FakeFileManager1 fm;
    QtScheduler scheduler;
    SystemClock clock;
    NotificationCenter notifications;
    MemoryDefaults standardDefaults;
    MemoryDefaults sharedDefaults;
    XcbHotKeyBackend hotKeys;
    // Installs the xcb backend for global hot keys for the fixture's lifetime; the tool's shortcut
    // registers through it.
    GlobalHotKey::BackendScope hotKeyScope{&hotKeys};
    WorkerThread background;  // joined before the scheduler goes, as in the program
    FreedesktopFileManager fileManager{background};
    X11KeyPoster keyPoster;
    SessionBusNotifier notifier;
    QtFileClipboard clipboard;
    FakeTerminalLauncher terminal;
    FakeNewFileAlerts alerts;
    // Only the real Linux ports are set here; the other ports are filled in by SetUp before the
    // tool is built.
    NewFileServices newFile{.fileManager = &fileManager, .keyPoster = &keyPoster};
    AppServices services{scheduler, clock, notifications, standardDefaults, sharedDefaults, &hotKeys};
    std::unique_ptr<NewFileTool> tool;
};

TEST_F(NewFileToolDesktop, ARequestAndItsRingCreateTheFileAndTheFileManagerShowsIt) {
    // Started before the request is sent, so the tool learns of it through the ring on the bus
    // rather than by a drain at startup.
    tool->start();
    send(FinderRequest::NewFile{"txt"}, root / "docs");
    const fs::path created = root / "docs" / "New text document.txt";
    ASSERT_TRUE(waitFor([&] { return fs::exists(created) && !fm.shown.isEmpty(); }));
    // Exactly one URI reaches the file manager: the created file's, in the form
    // QtFileClipboard::uri gives.
    EXPECT_EQ(fm.shown, QStringList{QString::fromStdString(QtFileClipboard::uri(created))});
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(NewFileToolDesktop, APasteOfTwoItemsWhereOneVanishedMovesOneAndRaisesOneAlert) {
    fs::create_directories(root / "from");
    std::ofstream(root / "from" / "kept.txt") << "x";
    std::ofstream(root / "from" / "vanished.txt") << "x";
    tool->start();
    send(FinderRequest::Cut{{(root / "from" / "kept.txt").string(), (root / "from" / "vanished.txt").string()}}, root / "from");
    // The file is removed only once the cut list in the shared settings holds items, so the cut is
    // recorded with both paths.
    ASSERT_TRUE(waitFor([&] { return CutList{sharedDefaults}.hasItems(); }));
    fs::remove(root / "from" / "vanished.txt");
    send(FinderRequest::Paste{false}, root / "docs");
    ASSERT_TRUE(waitFor([&] { return !alerts.shown.empty(); }));
    EXPECT_TRUE(fs::exists(root / "docs" / "kept.txt"));
    EXPECT_FALSE(fs::exists(root / "from" / "kept.txt"));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].informativeText,
              "Not found (moved or removed since you cut them): vanished.txt\n\nThe other items were moved.");
    // One URI shown means only kept.txt was revealed, not the vanished item.
    EXPECT_TRUE(waitFor([&] { return fm.shown.size() == 1; }));
}

// Every kind of the catalogue asked for once, with the program's image
// encoder: the kinds with a template or a generator are created, the three
// without one on this system are refused with the "could not write" alert
// (one alert for the failures of each batch the rings made).
TEST_F(NewFileToolDesktop, EveryKindIsCreatedOrRefusedWithAnAlert) {
    QtImageEncoder encoder;
    newFile.imageEncoder = &encoder;
    // The encoder is set after SetUp built the first tool, so a fresh tool is made to pick it up;
    // assigning destroys the old one.
    tool = std::make_unique<NewFileTool>(services, newFile);
    tool->start();
    // Each kind is a request with its own ring; the tool may gather several rings into one batch,
    // so the number of alerts depends on timing.
    for (const auto& kind : FileKind::all()) send(FinderRequest::NewFile{kind.id}, root / "docs");
    ASSERT_EQ(FileKind::all().size(), 15u);
    // An alert tells one failure by its title, or several by their number.
    auto failures = [&] {
        std::size_t n = 0;
        for (const auto& alert : alerts.shown)
            n += std::isdigit(static_cast<unsigned char>(alert.message[0])) ? std::stoul(alert.message) : 1;
        return n;
    };
    std::vector<std::string> created;
    // The created list is rebuilt on every poll; the wait ends once each of the 15 kinds is either
    // a file on disk or counted among the failures.
    ASSERT_TRUE(waitFor([&] {
        created.clear();
        for (const auto& kind : FileKind::all()) {
            if (fs::exists(root / "docs" / (kind.baseName + "." + kind.fileExtension))) created.push_back(kind.id);
        }
        return created.size() + failures() == 15;
    }));
    // The order follows FileKind::all(), since the list is built by walking it.
    EXPECT_EQ(created,
              (std::vector<std::string>{"docx", "xlsx", "pptx", "odt", "ods", "odp", "txt", "md", "png", "jpg", "psd", "svg"}));
    EXPECT_EQ(failures(), 3u);  // pages, numbers, key
    for (const auto& alert : alerts.shown) {
        EXPECT_EQ(alert.informativeText, NewFileErrorText::sentence(NewFileError::couldNotWrite));
    }
    EXPECT_GT(fs::file_size(root / "docs" / "New image.png"), 0u);
    EXPECT_GT(fs::file_size(root / "docs" / "New image.jpg"), 0u);
}

// A window of the test's own with Nautilus's properties, naming the fake file
// manager's bus name and a window object path whose location is the folder.
TEST_F(NewFileToolDesktop, TheFrontWindowShortcutCreatesTheFileInTheFrontWindowsFolder) {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x));
    const xcb_window_t rootWindow = X11Windows::root(x);
    const xcb_window_t window = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, rootWindow, 100, 100, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // Interns with only_if_exists set to 0, so the atom is created if missing; the reply is freed
    // after its atom is read.
    auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply->atom;
        free(reply);
        return a;
    };
    // Replaces the property with an 8-bit UTF8_STRING; its length is the string's byte count.
    auto setText = [&](const char* property, const std::string& value) {
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, atom(property), atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(value.size()), value.data());
    };
    const std::string objectPath = "/org/gnome/Nautilus/window/1";
    setText("_GTK_APPLICATION_ID", "org.gnome.Nautilus");
    setText("_GTK_WINDOW_OBJECT_PATH", objectPath);
    // The unique name of the fake file manager's connection, so the tool's query for this window
    // reaches the fake object.
    setText("_GTK_UNIQUE_BUS_NAME", fmBus->baseService().toStdString());
    setText("_NET_WM_NAME", "docs");
    // Mapped only after all properties are set, so no observer sees a window without them.
    xcb_map_window(x, window);
    xcb_flush(x);
    fm.locations[QString::fromStdString(objectPath)] = {QString::fromStdString(QtFileClipboard::uri(root / "docs"))};
    // Waits until the window appears in the stacking list, that is, until the window manager has
    // taken it on.
    ASSERT_TRUE(waitFor([&] {
        const auto stack = X11Windows::stacking(x);
        return std::find(stack.begin(), stack.end(), window) != stack.end();
    }));

    // The option is on before start, so start registers the global shortcut.
    standardDefaults.set(FrontWindowOption::enabledKey, true);
    tool->start();
    ASSERT_TRUE(tool->frontWindow().hotKey().isRegistered());
    // Types the default shortcut through the X server; the grab made by the xcb backend turns it
    // into the tool's front-window action.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+n")}));
    const fs::path created = root / "docs" / "New text document.txt";
    EXPECT_TRUE(waitFor([&] { return fs::exists(created); }));
    // On failure the first alert's message is printed to help diagnosis.
    EXPECT_TRUE(alerts.shown.empty()) << (alerts.shown.empty() ? "" : alerts.shown[0].message);

    // Two tabs: the one the window's title names. Then a location that is no
    // local folder, then a window whose program does not own the bus name.
    fs::create_directories(root / "other");
    // The first tab is "other", but the window title "docs" selects the second; the name gets " 2"
    // because the first file already exists.
    fm.locations[QString::fromStdString(objectPath)] = {QString::fromStdString(QtFileClipboard::uri(root / "other")),
                                                        QString::fromStdString(QtFileClipboard::uri(root / "docs"))};
    tool->frontWindow().run();
    EXPECT_TRUE(waitFor([&] { return fs::exists(root / "docs" / "New text document 2.txt"); }));
    // A non-file URI gives the window no local folder to create in.
    fm.locations[QString::fromStdString(objectPath)] = {QStringLiteral("recent:///")};
    tool->frontWindow().run();
    ASSERT_TRUE(waitFor([&] { return alerts.shown.size() == 1; }));
    EXPECT_EQ(alerts.shown[0].message, "This Files window shows no folder");
    // A unique name no client owns, so the call to the file manager gets no answer.
    setText("_GTK_UNIQUE_BUS_NAME", ":1.999999");
    xcb_flush(x);
    tool->frontWindow().run();
    ASSERT_TRUE(waitFor([&] { return alerts.shown.size() == 2; }));
    EXPECT_EQ(alerts.shown[1].message, "Files did not answer");
    // Across all three runs nothing was created in the first tab's folder.
    EXPECT_FALSE(fs::exists(root / "other" / "New text document.txt"));
    xcb_destroy_window(x, window);
    xcb_disconnect(x);
}

// A window of our own that records the keys it receives.
class KeyCatcher final : public QWidget {
public:
    // Each entry pairs the key code with the modifiers held at the press.
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The bare Control press is skipped, so Ctrl+V yields one entry with ControlModifier.
        if (event->key() != Qt::Key_Control) keys.emplace_back(event->key(), event->modifiers());
    }
};

TEST(X11KeyPosterDesktop, TheFrontWindowIsNamedAndReceivesTheRenameAndPasteKeys) {
    KeyCatcher window;
    window.setWindowTitle(QStringLiteral("key catcher"));
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    X11KeyPoster keys;
    // The poster must report itself able to post keys, or nothing below could arrive.
    ASSERT_TRUE(keys.isTrusted());
    xcb_connection_t* x = X11Support::connection();
    const auto own = X11Windows::applicationID(x, static_cast<xcb_window_t>(window.winId()));
    ASSERT_TRUE(own);
    // Keys are posted only once the poster sees this window's application in front and Qt agrees
    // it is active, so they land here.
    ASSERT_TRUE(waitFor([&] { return keys.frontApplicationID() == own && window.isActiveWindow(); }));
    ASSERT_TRUE(keys.post(KeyPoster::Key::rename));
    ASSERT_TRUE(keys.post(KeyPoster::Key::pasteCut));
    // The rename key arrives as F2 with no modifier, and the paste of a cut as V with Control.
    ASSERT_TRUE(waitFor([&] { return window.keys.size() == 2; }));
    EXPECT_EQ(window.keys[0].first, Qt::Key_F2);
    EXPECT_EQ(window.keys[0].second, Qt::NoModifier);
    EXPECT_EQ(window.keys[1].first, Qt::Key_V);
    EXPECT_EQ(window.keys[1].second, Qt::ControlModifier);
}

TEST(QtFileClipboardDesktop, TheClipboardHoldsTheItemsAsCut) {
    QtFileClipboard clipboard;
    clipboard.putCut({"/home/u/a b.txt", "/srv/c"});
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // The GNOME format is "cut" followed by newline-separated URIs with no trailing newline, while
    // text/uri-list ends every URI with CRLF; the space is percent-encoded in both.
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
              QByteArray("cut\nfile:///home/u/a%20b.txt\nfile:///srv/c"));
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), QByteArray("file:///home/u/a%20b.txt\r\nfile:///srv/c\r\n"));
}

}  // namespace

#include "NewFileToolDesktopTests.moc"
