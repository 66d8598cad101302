// The extension lane: the built module loaded as Nautilus loads it, its menu
// provider called with file-info objects of our own over a temporary folder,
// its entries activated, and what reaches the program checked: the request
// file in the queue, the notification on the session bus, the program started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FinderExtension/Tests/ModuleHarness.h"
#include "FinderExtension/Tests/TestFileInfo.h"
#include "NewFileTool/Core/CutList.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Core/RequestChannel.h"
#include "PellomarCore/Core/AppGroup.h"
#include "PellomarCore/Core/Bundle.h"
#include "PellomarCore/Core/FileDefaults.h"
#include "PellomarCore/Core/ToolRegistry.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using Labels = std::vector<std::string>;

namespace {

std::string modulePath;
ModuleHarness* harness = nullptr;
bool haveDisplay = false;
const std::string launchedSignal = "test.programStarted";

// Every notification seen on the session bus, in order of arrival.
std::vector<std::string> rung;

void onPosted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer) {
    const gchar* name = nullptr;
    g_variant_get(parameters, "(&s)", &name);
    rung.push_back(name);
}

GDBusConnection* bus() {
    static GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return connection;
}

void post(const std::string& name) {
    g_dbus_connection_emit_signal(bus(), nullptr, "/org/pellomar/Kit", "org.pellomar.Kit.Notifications", "Posted",
                                  g_variant_new("(s)", name.c_str()), nullptr);
}

// Runs the main loop until `done` holds; false when ten seconds pass first
// (a guard against a hang, not a measure of speed).
template <typename F>
bool runUntil(F done) {
    bool expired = false;
    const guint guard = g_timeout_add_seconds(
        10, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(guard);
    return done();
}

bool wasRung(const std::string& name) {
    return std::find(rung.begin(), rung.end(), name) != rung.end();
}

// Rings a marker and waits for it. Our notifications travel over the same bus
// connection as the module's, in order: what the module rang before the marker
// has arrived once the marker has.
void settle() {
    static int count = 0;
    const std::string marker = "test.marker." + std::to_string(++count);
    post(marker);
    ASSERT_TRUE(runUntil([&] { return wasRung(marker); }));
}

FileDefaults sharedSuite() {
    return FileDefaults(FileDefaults::pathForSuite(AppGroup::id()));
}

std::vector<FinderRequest> drainQueue() {
    auto queue = RequestChannel::queue();
    return queue ? queue->drain(std::chrono::system_clock::now()) : std::vector<FinderRequest>{};
}

// The names of the kinds that every machine offers, in catalogue order.
Labels alwaysKinds() {
    Labels out;
    for (const auto& kind : FileKind::all()) {
        if (kind.availability.kind == FileKind::Availability::Case::always) out.push_back(kind.displayName);
    }
    return out;
}

class FinderExtension : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(provider(), nullptr) << "the module at " << modulePath << " offers no menu provider";
        fs::create_directories(dir / "Projects");
        fs::create_directories(dir / "Archive");
        std::ofstream(dir / "a.txt") << "a";
        std::ofstream(dir / "b.txt") << "b";
        fs::remove(sharedSuite().path());
        drainQueue();
        settle();  // what earlier tests rang has arrived
        rung.clear();
    }
    void TearDown() override {
        Localization::setLanguage("");
        drainQueue();
    }

    NautilusMenuProvider* provider() const { return harness->menuProvider(); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    NautilusFileInfo* file(const std::string& name) const { return TestFileInfo::forPath(path(name), false); }
    NautilusFileInfo* folder(const std::string& name) const { return TestFileInfo::forPath(path(name), true); }

    std::unique_ptr<MenuItems> selectionMenu(const std::vector<NautilusFileInfo*>& files) const {
        return std::make_unique<MenuItems>(fileItems(provider(), files));
    }
    std::unique_ptr<MenuItems> backgroundMenu(const std::string& name) const {
        return std::make_unique<MenuItems>(backgroundItems(provider(), folder(name)));
    }
    void setCutList() const {
        auto suite = sharedSuite();
        CutList{suite}.set({path("a.txt")});
    }

    // Activates the entry `label` and returns the one request it queued.
    FinderRequest activate(const MenuItems& menu, const std::string& label) {
        NautilusMenuItem* item = menu.item(label);
        EXPECT_NE(item, nullptr) << "no entry " << label;
        if (item) nautilus_menu_item_activate(item);
        auto requests = drainQueue();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? FinderRequest{} : requests.front();
    }

    TempDir dir;
};

// Named for the program, unlike the file manager's own Cut, Paste and Open in Terminal.
const std::string newFile = "Pellomar Kit: New file", cut = "Pellomar Kit: Cut", paste = "Pellomar Kit: Paste here",
                  pasteMerging = "Pellomar Kit: Paste and merge", copyPath = "Pellomar Kit: Copy path",
                  openTerminal = "Pellomar Kit: Open in Terminal";

// --- which entries each menu offers ---------------------------------------------

struct MenuCase {
    const char* name;
    std::vector<std::pair<std::string, bool>> selection;  // name, is a folder; empty: the background of "Projects"
    bool background;
    bool cutListHasItems;
    Labels expected;
};

class FinderExtensionMenus : public FinderExtension, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(FinderExtensionMenus, OfferTheEntriesTheTargetAllows) {
    const auto& c = GetParam();
    if (c.cutListHasItems) setCutList();
    std::unique_ptr<MenuItems> menu;
    if (c.background) {
        menu = backgroundMenu("Projects");
    } else {
        std::vector<NautilusFileInfo*> files;
        for (const auto& [name, isFolder] : c.selection) files.push_back(isFolder ? folder(name) : file(name));
        menu = selectionMenu(files);
    }
    EXPECT_EQ(menu->labels(), c.expected);
    if (NautilusMenuItem* item = menu->item(newFile)) {
        EXPECT_EQ(MenuItems::submenuLabels(item), alwaysKinds());
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FinderExtensionMenus, ::testing::Values(
    MenuCase{"background", {}, true, false, {newFile, copyPath, openTerminal}},
    MenuCase{"backgroundWithCutItems", {}, true, true, {newFile, paste, pasteMerging, copyPath, openTerminal}},
    MenuCase{"oneFolder", {{"Projects", true}}, false, false, {newFile, cut, copyPath, openTerminal}},
    MenuCase{"oneFolderWithCutItems", {{"Projects", true}}, false, true,
             {newFile, cut, paste, pasteMerging, copyPath, openTerminal}},
    MenuCase{"oneFile", {{"a.txt", false}}, false, true, {cut, copyPath}},
    MenuCase{"twoFiles", {{"a.txt", false}, {"b.txt", false}}, false, true, {cut, copyPath}},
    MenuCase{"twoFolders", {{"Projects", true}, {"Archive", true}}, false, true, {cut, copyPath}},
    MenuCase{"nothingSelected", {}, false, true, {}}),
    caseName);
// clang-format on

// The names of a menu's entries and of their submenus' entries.
std::set<std::string> entryNames(const MenuItems& menu) {
    std::set<std::string> names;
    for (const auto& label : menu.labels()) {
        NautilusMenuItem* item = menu.item(label);
        names.insert(MenuItems::property(item, "name"));
        for (const auto& sub : MenuItems::submenuLabels(item)) {
            names.insert(MenuItems::property(MenuItems::submenuItem(item, sub), "name"));
        }
    }
    return names;
}

TEST_F(FinderExtension, TheSelectionsAndTheBackgroundsEntriesNeverShareAName) {
    // The file manager makes one window action per entry name from both menus
    // at once: a shared name would let one menu's entry act for the other's.
    setCutList();
    const auto background = entryNames(*backgroundMenu("Projects"));
    const auto selection = entryNames(*selectionMenu({folder("Archive")}));
    ASSERT_GT(background.size(), 5u);
    ASSERT_GT(selection.size(), 5u);
    std::vector<std::string> shared;
    std::set_intersection(background.begin(), background.end(), selection.begin(), selection.end(), std::back_inserter(shared));
    EXPECT_THAT(shared, ::testing::IsEmpty());
}

TEST_F(FinderExtension, KindsCarryTheirCatalogueIndexAndAFileIcon) {
    auto menu = backgroundMenu("Projects");
    NautilusMenuItem* kinds = menu->item(newFile);
    ASSERT_NE(kinds, nullptr);
    const FileKind text = *FileKind::with("txt");
    NautilusMenuItem* item = MenuItems::submenuItem(kinds, text.displayName);
    ASSERT_NE(item, nullptr);
    const auto index = std::find(FileKind::all().begin(), FileKind::all().end(), text) - FileKind::all().begin();
    EXPECT_EQ(MenuItems::property(item, "name"), "PellomarKit::Background::NewFile::" + std::to_string(index));
    EXPECT_EQ(MenuItems::property(item, "icon"), "text-x-generic");
    EXPECT_EQ(MenuItems::property(menu->item(openTerminal), "icon"), "utilities-terminal");
}

TEST_F(FinderExtension, TheToolSwitchedOffGivesNoMenuWhileAbsentOrUnreadableEnablementCountsAsOn) {
    const std::string key = ToolRegistry::enabledKey("newFile");
    {
        auto suite = sharedSuite();
        suite.set(key, false);
    }
    EXPECT_TRUE(backgroundMenu("Projects")->empty());
    EXPECT_TRUE(selectionMenu({file("a.txt")})->empty());

    sharedSuite().set(key, "false");  // not a Boolean: reads as on
    EXPECT_FALSE(backgroundMenu("Projects")->empty());

    std::ofstream(sharedSuite().path(), std::ios::trunc) << "{ not json";
    EXPECT_FALSE(backgroundMenu("Projects")->empty());

    fs::remove(sharedSuite().path());
    EXPECT_FALSE(backgroundMenu("Projects")->empty());
}

TEST_F(FinderExtension, PlacesThatAreNotLocalFilesGetNoEntries) {
    for (const char* uri : {"trash:///a.txt", "recent:///file%3A%2F%2F%2Ftmp%2Fa.txt", "sftp://host/home/ann/a.txt",
                            "x-nautilus-search://0/", "network:///"}) {
        SCOPED_TRACE(uri);
        EXPECT_TRUE(selectionMenu({TestFileInfo::make(uri, false)})->empty());
        EXPECT_TRUE(selectionMenu({TestFileInfo::make(uri, true)})->empty());
        EXPECT_TRUE(MenuItems(backgroundItems(provider(), TestFileInfo::make(uri, true))).empty());
    }
    // A selection mixing local files with others: nothing, rather than acting on part of it.
    EXPECT_TRUE(selectionMenu({file("a.txt"), TestFileInfo::make("trash:///b.txt", false)})->empty());
}

// --- what the entries send --------------------------------------------------------

TEST_F(FinderExtension, EntriesQueueTheirRequestForTheirOwnMenusFolderAndRing) {
    setCutList();
    auto background = backgroundMenu("Projects");
    auto selection = selectionMenu({folder("Archive")});
    // The selection's menu was built last, yet the background's entries act on
    // the background's folder.
    auto request = activate(*background, openTerminal);
    EXPECT_EQ(request.folderPath, path("Projects"));
    EXPECT_EQ(request.action, FinderRequest::Action(FinderRequest::OpenTerminal{}));

    EXPECT_EQ(activate(*background, paste).action, FinderRequest::Action(FinderRequest::Paste{true}));
    EXPECT_EQ(activate(*selection, paste).action, FinderRequest::Action(FinderRequest::Paste{false}));
    request = activate(*selection, pasteMerging);
    EXPECT_EQ(request.action, FinderRequest::Action(FinderRequest::PasteMerging{}));
    EXPECT_EQ(request.folderPath, path("Archive"));
    request = activate(*selection, cut);
    EXPECT_EQ(request.action, FinderRequest::Action(FinderRequest::Cut{{path("Archive")}}));

    const FileKind markdownKind = *FileKind::with("md");
    NautilusMenuItem* markdown = MenuItems::submenuItem(background->item(newFile), markdownKind.displayName);
    ASSERT_NE(markdown, nullptr);
    nautilus_menu_item_activate(markdown);
    auto requests = drainQueue();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].action, FinderRequest::Action(FinderRequest::NewFile{markdownKind.id}));
    EXPECT_EQ(requests[0].folderPath, path("Projects"));
    const auto age = FinderRequest::date(std::chrono::system_clock::now()) - requests[0].submittedAt;
    EXPECT_GE(age.count(), 0);
    EXPECT_LT(age.count(), 60);

    settle();
    EXPECT_EQ(std::count(rung.begin(), rung.end(), RequestChannel::finderRequest), 6);
}

TEST_F(FinderExtension, ASentRequestStartsTheProgramWhenItsBusNameHasNoOwner) {
    auto menu = selectionMenu({file("a.txt")});
    activate(*menu, cut);
    // The test's desktop entry for the program rings this when it is started.
    EXPECT_TRUE(runUntil([] { return wasRung(launchedSignal); }));
}

TEST_F(FinderExtension, CutCarriesEveryPathExactlyEvenForThousandsOfFiles) {
    std::vector<std::string> names = {"line\nbreak.txt", "tab\there.txt", "quote\"and\\slash.txt", "ünïcödé.txt"};
    for (int i = 0; i < 10000; ++i) names.push_back("file-" + std::to_string(i) + ".txt");
    std::vector<NautilusFileInfo*> files;
    std::vector<std::string> paths;
    for (const auto& n : names) {
        files.push_back(file(n));
        paths.push_back(path(n));
    }
    auto menu = selectionMenu(files);
    ASSERT_EQ(menu->labels(), (Labels{cut, copyPath}));
    EXPECT_EQ(activate(*menu, cut).action, FinderRequest::Action(FinderRequest::Cut{paths}));
}

TEST_F(FinderExtension, RequestsThatCannotBeWrittenFaithfullyAreRefusedWithoutRinging) {
    const std::string invalidUTF8 = "bad\xff\xfe.txt";
    const std::string tooLong = "/" + std::string(5000, 'x');
    for (NautilusFileInfo* info : {file(invalidUTF8), TestFileInfo::forPath(tooLong, false)}) {
        auto menu = selectionMenu({info});
        ASSERT_NE(menu->item(cut), nullptr);
        nautilus_menu_item_activate(menu->item(cut));
    }
    EXPECT_TRUE(drainQueue().empty());
    settle();
    EXPECT_FALSE(wasRung(RequestChannel::finderRequest));
}

TEST_F(FinderExtension, WithoutASharedContainerNothingIsSentAndNothingCrashes) {
    std::optional<ScopedEnv> noContainer(std::in_place, "XDG_DATA_HOME", dir.path().string());
    std::ofstream(dir / AppGroup::id()) << "a file where the container folder belongs";
    auto menu = backgroundMenu("Projects");
    nautilus_menu_item_activate(menu->item(openTerminal));
    noContainer.reset();
    EXPECT_TRUE(drainQueue().empty());
    settle();
    EXPECT_FALSE(wasRung(RequestChannel::finderRequest));
}

// --- copy path --------------------------------------------------------------------

std::string clipboardText() {
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    struct Read {
        bool done = false;
        std::string text;
    } read;
    gdk_clipboard_read_text_async(
        clipboard, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Read*>(data);
            if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
                r->text = text;
                g_free(text);
            }
            r->done = true;
        },
        &read);
    runUntil([&] { return read.done; });
    return read.text;
}

TEST_F(FinderExtension, CopyPathPutsThePathsOnTheClipboardOnePerLine) {
    if (!haveDisplay) GTEST_SKIP() << "no display";
    auto files = selectionMenu({file("a.txt"), file("b.txt"), folder("Projects")});
    nautilus_menu_item_activate(files->item(copyPath));
    EXPECT_EQ(clipboardText(), path("a.txt") + "\n" + path("b.txt") + "\n" + path("Projects"));

    auto background = backgroundMenu("Archive");
    nautilus_menu_item_activate(background->item(copyPath));
    EXPECT_EQ(clipboardText(), path("Archive"));

    // A path that is not UTF-8 would arrive as another file's path: the clipboard keeps what it had.
    auto bad = selectionMenu({file("bad\xff.txt")});
    nautilus_menu_item_activate(bad->item(copyPath));
    EXPECT_EQ(clipboardText(), path("Archive"));

    EXPECT_TRUE(drainQueue().empty());  // copying sends no request
}

// --- ping ---------------------------------------------------------------------------

TEST_F(FinderExtension, EachPingIsAnsweredWithOnePongAndAStoredSignOfLife) {
    const double before = FinderRequest::date(std::chrono::system_clock::now()).count();
    post(RequestChannel::ping);
    post(RequestChannel::ping);
    ASSERT_TRUE(runUntil([] { return std::count(rung.begin(), rung.end(), RequestChannel::pong) == 2; }));
    settle();
    EXPECT_EQ(std::count(rung.begin(), rung.end(), RequestChannel::pong), 2);
    const auto lastSeen = sharedSuite().date(RequestChannel::lastSeenKey);
    ASSERT_TRUE(lastSeen.has_value());
    EXPECT_GE(lastSeen->secondsSinceReferenceDate, before);
}

TEST_F(FinderExtension, TheProgramsOwnNotifierHearsThePong) {
    // notification-ring is the main program's notifier in a process of its own: it
    // rings the ping and exits 0 once our pong reaches it.
    const std::string ring = (fs::path(modulePath).parent_path().parent_path() / "bin" / "notification-ring").string();
    if (!fs::exists(ring)) GTEST_SKIP() << "notification-ring is not built";
    const char* argv[] = {ring.c_str(), "exchange", RequestChannel::ping.c_str(), RequestChannel::pong.c_str(), nullptr};
    GPid pid = 0;
    ASSERT_TRUE(
        g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr));
    int status = -1;
    g_child_watch_add(
        pid, [](GPid, gint s, gpointer out) { *static_cast<int*>(out) = s; }, &status);
    ASSERT_TRUE(runUntil([&] { return status != -1; }));
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr));
}

// --- loading ----------------------------------------------------------------------

TEST_F(FinderExtension, AModuleWithoutItsResourceBundlesLoadsButOffersNothing) {
    // A copy of the module away from the program's share/ folder: it must not
    // stop the file manager, only stay out of its menus.
    fs::create_directories(dir / "lib");
    const fs::path copy = dir / "lib" / fs::path(modulePath).filename();
    fs::copy_file(modulePath, copy);
    ModuleHarness stray(copy.string());
    EXPECT_TRUE(stray.loaded());
    EXPECT_EQ(stray.menuProvider(), nullptr);
}

// --- texts --------------------------------------------------------------------------

TEST_F(FinderExtension, EntriesSpeakTheUsersLanguage) {
    struct Case {
        const char* language;
        std::string title, tip;
    };
    for (const Case& c : {Case{"nl", "Pellomar Kit: Nieuw bestand", "Het volledige pad als tekst kopiëren"},
                          Case{"fr", "Pellomar Kit : Nouveau fichier", "Copier le chemin complet sous forme de texte"},
                          Case{"", newFile, "Copy the full path as text"}}) {
        SCOPED_TRACE(c.language);
        Localization::setLanguage(c.language);
        auto menu = backgroundMenu("Projects");
        const auto labels = menu->labels();
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front(), c.title);
        EXPECT_EQ(MenuItems::property(menu->item(labels[labels.size() - 2]), "tip"), c.tip);
    }
}

// The kinds offered depend on the programs installed: the tests see only the
// desktop entries they write themselves. The system's data folders give way to
// one of our own that keeps only the MIME database and the settings schemas
// (for the kinds' icons and GTK), and no system-wide MIME associations count.
bool useOwnSystemFolders() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (!dataHome) return false;
    const fs::path root = fs::path(dataHome).parent_path() / "finder-extension-system";
    const fs::path data = root / "data", config = root / "config";
    fs::create_directories(data);
    fs::create_directories(config);
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream in(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(in, dir, ':');) {
        for (const char* kept : {"mime", "glib-2.0"}) {
            std::error_code error;
            if (fs::is_directory(fs::path(dir) / kept) && !fs::exists(data / kept)) {
                fs::create_directory_symlink(fs::path(dir) / kept, data / kept, error);
            }
        }
    }
    ::setenv("XDG_DATA_DIRS", data.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    modulePath = argv[1];
    if (!useOwnSystemFolders()) return 2;
    haveDisplay = gtk_init_check();
    if (!bus()) {
        std::fprintf(stderr, "no session bus\n");
        return 2;
    }
    g_dbus_connection_signal_subscribe(bus(), nullptr, "org.pellomar.Kit.Notifications", "Posted", "/org/pellomar/Kit", nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, onPosted, nullptr, nullptr);
    // The program's desktop entry, as the extension finds it: started, it rings.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (!dataHome) return 2;
    fs::create_directories(fs::path(dataHome) / "applications");
    std::ofstream(fs::path(dataHome) / "applications" / "org.pellomar.Kit.desktop")
        << "[Desktop Entry]\nType=Application\nName=Pellomar Kit\n"
        << "Exec=dbus-send --session --type=signal /org/pellomar/Kit org.pellomar.Kit.Notifications.Posted string:"
        << launchedSignal << "\n";
    ModuleHarness loaded(modulePath);
    harness = &loaded;
    return RUN_ALL_TESTS();
}
