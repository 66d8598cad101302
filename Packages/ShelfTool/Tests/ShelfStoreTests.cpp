/*
 * Tests ShelfStore, the list of parked files, texts and links that is kept in a JSON file. Each
 * test builds a Fixture that owns a fresh temporary folder, a fake bookmark service, a manual
 * clock and a capture of log records, then opens one or more stores over the same file. Stores
 * made by f.store() have no writer, so their saves are expected to have happened by the time a
 * change returns. Other stores get a ManualBackgroundRunner, a WorkerThread or a ManualScheduler,
 * so a test can step writes and background reads and watch when the file changes. Results are
 * checked through items(), the changed signal, the file's bytes decoded with ShelfCodec, and the
 * paths the fake bookmarks release.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "PellomarCore/Core/BackgroundRunner.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Core/SuiteLock.h"
#include "PellomarCore/Testing/ManualBackgroundRunner.h"
#include "PellomarCore/Testing/ManualScheduler.h"
#include "PellomarCore/Testing/TestSupport.h"
#include "ShelfTool/Core/ShelfStore.h"
#include "ShelfTool/Testing/ShelfFakes.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder holding the store file and a few files to park.
struct Fixture {
    // The folder made by mkdtemp; it is removed, with all it holds, when the fixture ends.
    fs::path root;
    FakeBookmarks bookmarks;
    // Set to 1700000000 seconds in the constructor, so a set-aside file is always named
    // Shelf.unreadable-1700000000.json.
    ManualClock clock;
    // Every record logged while the fixture lives, so a test can check the last message or that
    // nothing was logged at all.
    std::vector<LogRecord> logged;

    Fixture() {
        char pattern[] = "/tmp/shelf-store-XXXXXX";
        // mkdtemp fills in the six X in place, which is why the pattern is a writable char array
        // and not a string literal.
        root = mkdtemp(pattern);
        clock.set(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
        // The sink captures this; the destructor resets it before the fixture goes, so the lambda
        // never outlives logged.
        Log::setSink([this](const LogRecord& r) { logged.push_back(r); });
    }
    ~Fixture() {
        Log::setSink({});
        fs::remove_all(root);
    }
    // The store file sits in a subfolder that does not exist until the store or writeStore creates
    // it, so the permission checks look at a folder the code itself made.
    fs::path storage() const { return root / "Pellomar Kit" / "Shelf.json"; }
    // Writes the file's own name as its content and creates any parent folders, so nested names
    // such as "dir/a.txt" or "Trash/files/a" work.
    fs::path file(const std::string& name) {
        const auto path = root / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << name;
        return path;
    }
    // Each call opens a new store over the same file, with root/Trash as its trash folder; two
    // calls give two independent stores.
    ShelfStore store() { return ShelfStore(storage(), bookmarks, clock, root / "Trash"); }
    // Reads the whole file; a missing file gives an empty string.
    std::string stored() const {
        std::ifstream in(storage());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void writeStore(const std::string& text) {
        fs::create_directories(storage().parent_path());
        std::ofstream(storage()) << text;
    }
    // Whether `change` writes the store file: it is taken away first.
    template <typename F>
    bool writes(F change) {
        // Removing the file first means one left by an earlier save cannot make the answer true.
        fs::remove(storage());
        change();
        return fs::exists(storage());
    }
};

TEST(ShelfStore, ItemsOfEveryKindReadBackEqualInOrderFromAPrivateFile) {
    Fixture f;
    const auto a = f.file("a.txt");
    {
        auto store = f.store();
        store.addFiles({a});
        store.addText("  hello\n");
        store.addLink("https://example.org/x?y=1");
    }
    // The first store ended at the closing brace, so this store and the one on the next check read
    // only what was saved to disk.
    auto first = f.store();
    ASSERT_EQ(first.items().size(), 3u);
    EXPECT_EQ(first.items()[0].file()->name, "a.txt");
    EXPECT_EQ(first.items()[1].text()->text, "  hello\n");
    EXPECT_EQ(first.items()[2].link()->url, "https://example.org/x?y=1");
    EXPECT_EQ(f.store().items(), first.items());
    EXPECT_EQ(f.stored().find(' '), f.stored().find("  hello"));  // compact: the only blanks are the text's
    // Both modes are masked with 0777: the file must be readable by its owner only (0600), and its
    // folder must be usable by its owner only (0700).
    struct stat st {};
    ASSERT_EQ(::stat(f.storage().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(f.storage().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

struct UnreadableCase {
    // Names each instance of the parameterised test.
    const char* name;
    std::string content;
};

class UnreadableStore : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableStore, IsSetAsideAndTheShelfStartsEmpty) {
    Fixture f;
    f.writeStore(GetParam().content);
    auto store = f.store();
    EXPECT_TRUE(store.items().empty());
    EXPECT_FALSE(fs::exists(f.storage()));
    // The set-aside name is the file's stem, "unreadable-", the clock's seconds, then ".json".
    const auto aside = f.storage().parent_path() / "Shelf.unreadable-1700000000.json";
    ASSERT_TRUE(fs::exists(aside));
    std::ifstream in(aside);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, GetParam().content);
    // Once the bad file is moved away, the store can save again: the first change writes a new
    // file.
    store.addText("x");
    EXPECT_TRUE(fs::exists(f.storage()));
}

// Each case breaks one rule: not JSON, not an array, two kinds in one content, no kind, an id not
// in UUID form, a bookmark that is not valid base64, a link that is not a URL, and a payload
// without "_0".
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableStore,
    ::testing::Values(
        UnreadableCase{"NotJson", "{nope"}, UnreadableCase{"NotAnArray", R"({"id":1})"},
        UnreadableCase{
            "TwoKinds",
            R"([{"id":"0B6E1B4E-76F5-4C6B-9C3A-2B1F6B0E9A11","content":{"file":{"bookmark":"","name":"a"},"text":{"_0":"t"}}}])"},
        UnreadableCase{"NoKind", R"([{"id":"0B6E1B4E-76F5-4C6B-9C3A-2B1F6B0E9A11","content":{}}])"},
        UnreadableCase{"BadId", R"([{"id":"nope","content":{"text":{"_0":"t"}}}])"},
        UnreadableCase{"BadBase64",
                       R"([{"id":"0B6E1B4E-76F5-4C6B-9C3A-2B1F6B0E9A11","content":{"file":{"bookmark":"a","name":"a"}}}])"},
        UnreadableCase{"LinkNotAUrl", R"([{"id":"0B6E1B4E-76F5-4C6B-9C3A-2B1F6B0E9A11","content":{"link":{"_0":"no url"}}}])"},
        UnreadableCase{"MissingPayloadKey", R"([{"id":"0B6E1B4E-76F5-4C6B-9C3A-2B1F6B0E9A11","content":{"text":{}}}])"}),
    caseName);

TEST(ShelfStore, AnUnreadableFileThatCannotBeSetAsideIsNeverOverwritten) {
    Fixture f;
    f.writeStore("garbage");
    // The set-aside name is already taken, so the store cannot move the bad file away: canSave is
    // false and changes stay in memory. The test expects 2 items, because removing the unknown id
    // "X" drops nothing, while the file keeps "garbage" and the earlier file is not replaced.
    std::ofstream(f.storage().parent_path() / "Shelf.unreadable-1700000000.json") << "earlier";
    auto store = f.store();
    EXPECT_FALSE(store.canSave());
    store.addText("secret");
    store.addLink("https://a.example");
    store.remove({"X"});
    EXPECT_EQ(f.stored(), "garbage");
    EXPECT_EQ(store.items().size(), 2u);
    std::ifstream earlier(f.storage().parent_path() / "Shelf.unreadable-1700000000.json");
    std::string kept((std::istreambuf_iterator<char>(earlier)), {});
    EXPECT_EQ(kept, "earlier");
}

TEST(ShelfStore, AcceptsAnyKeyOrderUnknownKeysAndLowerCaseIdsAndRenumbersRepeatedIds) {
    Fixture f;
    // Keys come in any order and unknown keys such as "x" and "extra" are present; the escaped
    // slashes in the link decode to plain slashes.
    f.writeStore(R"([ {"content":{"text":{"_0":"a","x":1}},"id":"0b6e1b4e-76f5-4c6b-9c3a-2b1f6b0e9a11","extra":true},
                      {"id":"0B6E1B4E-76F5-4C6B-9C3A-2B1F6B0E9A11","content":{"link":{"_0":"https:\/\/b.example"}}} ])");
    auto store = f.store();
    ASSERT_EQ(store.items().size(), 2u);
    // The lower-case id is read back in upper case; the second item repeats it, so it must get
    // another id.
    EXPECT_EQ(store.items()[0].id, "0B6E1B4E-76F5-4C6B-9C3A-2B1F6B0E9A11");
    EXPECT_NE(store.items()[1].id, store.items()[0].id);
    EXPECT_EQ(store.items()[1].link()->url, "https://b.example");
}

TEST(ShelfStore, DropsAddOneKindInOrderOfPreference) {
    Fixture f;
    const auto a = f.file("a.txt");
    auto store = f.store();
    // A drop with a file, a link and a text gives just one item, the file.
    EXPECT_TRUE(store.add({{a.string()}, {"https://x.example"}, "text"}));
    ASSERT_EQ(store.items().size(), 1u);
    EXPECT_TRUE(store.items()[0].file());

    EXPECT_TRUE(f.writes([&] {
        // With no file, every link is taken, even though the text repeats the first one: 1 + 3 = 4
        // items, the last being the third link.
        EXPECT_TRUE(store.add({{}, {"https://1.example", "https://2.example", "https://3.example"}, "https://1.example"}));
    }));
    ASSERT_EQ(store.items().size(), 4u);
    EXPECT_EQ(store.items()[3].link()->url, "https://3.example");

    // Text made only of blanks is refused, while other text is kept with its blanks: 4 + 1 = 5
    // items.
    EXPECT_FALSE(store.add({{}, {}, " \n\t "}));
    EXPECT_TRUE(store.add({{}, {}, "  word  "}));
    EXPECT_EQ(store.items().back().text()->text, "  word  ");
    EXPECT_EQ(store.items().size(), 5u);
}

TEST(ShelfStore, AFileAlreadyOnTheShelfIsNotAddedAgainYetTheDropIsTakenAndSaved) {
    Fixture f;
    const auto a = f.file("dir/a.txt");
    auto store = f.store();
    store.add({{a.string()}, {}, ""});
    // "dir/./a.txt" is the same file as "dir/a.txt": no second item is added, yet add returns true
    // and the file is written.
    EXPECT_TRUE(f.writes([&] { EXPECT_TRUE(store.add({{(f.root / "dir/./a.txt").string()}, {}, ""})); }));
    EXPECT_EQ(store.items().size(), 1u);
    // The folder is not a.txt, so it counts as a new item even though it is given with a trailing
    // slash.
    EXPECT_TRUE(store.add({{(f.root / "dir").string() + "/"}, {}, ""}));  // the folder is new
    EXPECT_EQ(store.items().size(), 2u);
    store.addFiles({f.root / "dir"});
    EXPECT_EQ(store.items().size(), 2u);  // the folder, without its trailing slash, is a duplicate too
}

TEST(ShelfStore, TheSameFileTwiceInOneDropGivesTwoItemsAndAFileWithoutBookmarkIsSkipped) {
    Fixture f;
    const auto a = f.file("a");
    const auto b = f.file("b");
    f.bookmarks.refused.insert(b);
    auto store = f.store();
    // b's bookmark is refused, so b is skipped and a log record is written, while a given twice
    // through addFiles gives two items.
    store.addFiles({a, b, a});
    EXPECT_EQ(store.items().size(), 2u);
    EXPECT_EQ(f.logged.back().message, "No bookmark for a dropped file");
}

TEST(ShelfStore, FilesInATrashOrGoneCountAsMissingAndDoNotBlockAddingAgain) {
    Fixture f;
    const auto a = f.file("a");
    // One file in the store's own trash folder (root/Trash) and one in a per-volume trash folder
    // on a mount.
    const auto binned = f.file("Trash/files/a");
    const auto volumeBin = f.file("mnt/.Trash-0/files/c");
    auto store = f.store();
    store.addFiles({a, volumeBin});
    // The fake now resolves a's bookmark to the trash path, so item 0 counts as missing; volumeBin
    // lies in a trash folder from the start.
    f.bookmarks.moved[a] = binned;
    EXPECT_TRUE(store.isMissing(store.items()[0]));
    EXPECT_TRUE(store.isMissing(store.items()[1]));
    // The trashed file is added as a third item: an item whose file is missing does not block
    // adding a file again, and the new item is itself missing.
    store.addFiles({binned});
    ASSERT_EQ(store.items().size(), 3u);
    EXPECT_TRUE(store.isMissing(store.items()[2]));
    f.bookmarks.moved.clear();
    fs::remove(a);
    EXPECT_TRUE(store.isMissing(store.items()[0]));  // a file that does not exist
    store.addText("t");
    // A text has no file, so it is never missing.
    EXPECT_FALSE(store.isMissing(store.items().back()));
}

TEST(ShelfStore, StaleBookmarksAreRenewedInPlaceWithTheCurrentName) {
    Fixture f;
    const auto a = f.file("a");
    const auto b = f.file("b");
    auto store = f.store();
    store.addFiles({a, b});
    const auto before = store.items();
    const auto renamed = f.file("renamed");
    // Only a's bookmark now resolves elsewhere; b's stays as it was.
    f.bookmarks.moved[a] = renamed;
    int changes = 0;
    auto sub = store.changed.connect([&] { ++changes; });
    store.refreshBookmarks();
    // One changed signal for the refresh. The item keeps its id but takes the new file name, b's
    // item is left equal, and a reopened store reads the new name from disk.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.items()[0].id, before[0].id);
    EXPECT_EQ(store.items()[0].file()->name, "renamed");
    EXPECT_EQ(store.items()[1], before[1]);
    EXPECT_EQ(f.store().items()[0].file()->name, "renamed");
    EXPECT_FALSE(f.writes([&] { store.refreshBookmarks(); }));  // nothing stale any more
}

TEST(ShelfStore, RemovingUnknownIdsChangesNothingButStillSaves) {
    Fixture f;
    auto store = f.store();
    store.addText("a");
    store.addText("b");
    // The id matches nothing, yet the store file is written anyway.
    EXPECT_TRUE(f.writes([&] { store.remove({"nobody"}); }));
    store.remove({store.items()[0].id});
    ASSERT_EQ(store.items().size(), 1u);
    EXPECT_EQ(store.items()[0].text()->text, "b");
}

TEST(ShelfStore, TheFileIsReadOnFirstUseAndIsEmptyAnswersBeforeFromItsFirstBytes) {
    Fixture f;
    struct Case {
        const char* content;  // none: no file
        bool looksEmpty;
    };
    // The expected answers are: no file means empty, brackets with only blanks mean empty, a
    // started object means not empty, and text that is not an array means empty. None of these is
    // a full parse.
    for (const auto& c : {Case{nullptr, true}, Case{" [ \n ] ", true}, Case{R"([{"id":)", false}, Case{"{nope", true}}) {
        if (c.content) f.writeStore(c.content);
        auto store = f.store();
        EXPECT_EQ(store.isEmpty(), c.looksEmpty) << (c.content ? c.content : "no file");
        EXPECT_FALSE(store.isLoaded());
        if (c.content) {
            EXPECT_EQ(f.stored(), c.content);  // not read, so not set aside yet
        }
        // Removes the store's folder, so the next case starts with no file.
        fs::remove_all(f.storage().parent_path());
    }
    // A file that only looked like items: reading it tells the listeners the shelf is empty after all.
    f.writeStore(R"([{"id":"x"}])");
    auto store = f.store();
    EXPECT_FALSE(store.isEmpty());
    int changes = 0;
    auto sub = store.changed.connect([&] { ++changes; });
    // The first call to items() reads the file, finds it unreadable, sends one changed signal, and
    // from then on isEmpty reports true.
    EXPECT_TRUE(store.items().empty());
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(store.isEmpty());
}

TEST(ShelfStore, AddingEachDroppedItemIsOneChangeInWhichAFileGivenTwiceIsAddedOnce) {
    Fixture f;
    const auto a = f.file("a");
    const auto b = f.file("b");
    const auto parked = f.file("parked");
    auto store = f.store();
    store.addFiles({parked});
    int changes = 0;
    auto sub = store.changed.connect([&] { ++changes; });
    // parked is already on the shelf and a is given twice. The result is parked, a, b and the two
    // links: 5 items, with one signal for the whole call.
    EXPECT_TRUE(f.writes([&] { store.addEach({a, parked, b, a}, {"https://x.example", "https://y.example"}); }));
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(store.items().size(), 5u);
    EXPECT_EQ(store.items()[1].file()->name, "a");
    EXPECT_EQ(store.items()[2].file()->name, "b");
    EXPECT_EQ(store.items()[4].link()->url, "https://y.example");
    // Only files already here: taken, saved, yet no change to show.
    EXPECT_TRUE(f.writes([&] { store.addEach({a}, {}); }));
    // a is already on the shelf: the file is written, but the count of changes stays at 1.
    EXPECT_EQ(changes, 1);
}

TEST(ShelfStore, RemovingGivesBackTheBookmarksThatNoItemUsesAnyMore) {
    Fixture f;
    const auto a = f.file("a");
    const auto b = f.file("b");
    auto store = f.store();
    // addFiles keeps both copies of a, so the items are a, a, b and t.
    store.addFiles({a, a, b});
    store.addText("t");
    // Removes the first a and the text. The remaining a still uses a's bookmark, so no bookmark is
    // released.
    store.remove({store.items()[0].id, store.items()[3].id});
    EXPECT_TRUE(f.bookmarks.released.empty());  // the other item of "a" still follows it
    store.remove({store.items()[0].id, store.items()[1].id});
    // The last two items are removed, and their bookmarks are released in the order of the items.
    EXPECT_EQ(f.bookmarks.released, (std::vector<fs::path>{a, b}));
}

TEST(ShelfStore, TemporaryFilesOfAWriterThatIsGoneAreRemovedWhenTheStoreIsOpened) {
    Fixture f;
    f.writeStore("[]");
    const auto folder = f.storage().parent_path();
    // The temporary name the store writes through for Shelf.json; other is a temporary file of
    // another store file in the same folder.
    const auto stranded = folder / ".Shelf.json.tmp-0123456789abcdef";
    const auto other = folder / ".other.json.tmp-0123456789abcdef";
    std::ofstream(stranded) << R"([{"id":"0B6E1B4E-76F5-4C6B-9C3A-2B1F6B0E9A11","content":{"text":{"_0":"secret"}}}])";
    std::ofstream(other) << "x";
    // The stranded file's text is never read as the list: the store reads "[]". Opening the store
    // removes the stranded file but keeps other.
    EXPECT_TRUE(f.store().items().empty());
    EXPECT_FALSE(fs::exists(stranded));
    EXPECT_TRUE(fs::exists(other));
    {
        // While another writer holds the folder's lock, what is found there may be its write under way.
        const SuiteLock writing(folder, std::chrono::milliseconds(0));
        ASSERT_TRUE(writing.held());
        std::ofstream(stranded) << "[]";
        (void)f.store().items();
        // The lock is held, so the file may belong to a write under way, and it is kept.
        EXPECT_TRUE(fs::exists(stranded));
    }
    (void)f.store().items();
    // With the lock gone, the next open removes it.
    EXPECT_FALSE(fs::exists(stranded));
}

TEST(ShelfStore, GivenAWriterAChangeWritesNothingItselfTheLatestListWinsAndTheEndWritesWhatWaits) {
    Fixture f;
    f.writeStore("[]");
    ManualBackgroundRunner writer;
    // The items written here are all texts; a file that does not decode gives an empty list.
    const auto texts = [&] {
        std::vector<std::string> found;
        const auto decoded = ShelfCodec::decode(f.stored());
        if (!decoded) return found;
        for (const auto& item : *decoded) found.push_back(item.text()->text);
        return found;
    };
    {
        ShelfStore store(f.storage(), f.bookmarks, f.clock, f.root / "Trash", &writer);
        store.addText("a");
        store.addText("b");
        store.addText("c");
        EXPECT_EQ(f.stored(), "[]");      // nothing written by the change itself
        EXPECT_EQ(writer.pending(), 1u);  // one write for the three lists
        writer.runNext();
        EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));
        // After this remove and add, the list is b, c, d in memory only, until flush writes it and
        // returns true.
        store.remove({store.items()[0].id});
        store.addText("d");
        EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_TRUE(store.flush());
        EXPECT_EQ(texts(), (std::vector<std::string>{"b", "c", "d"}));
        // e is still waiting when the closing brace ends the store, which writes it then.
        store.addText("e");
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"b", "c", "d", "e"}));
    // The writer's task, run after the store is gone, has nothing left to write.
    while (writer.runNext()) {
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"b", "c", "d", "e"}));
    EXPECT_TRUE(f.logged.empty());
}

// The texts of the store file's items, in order.
std::vector<std::string> storedTexts(const Fixture& f) {
    std::vector<std::string> found;
    const auto decoded = ShelfCodec::decode(f.stored());
    if (!decoded) return found;
    for (const auto& item : *decoded) found.push_back(item.text() ? item.text()->text : "?");
    return found;
}

TEST(ShelfStore, AListWrittenByTheWriterNeverReplacesANewerOneAFlushWrote) {
    Fixture f;
    // The writer's first write is held in the middle, once it has its list.
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    int writes = 0;  // by one thread at a time, if the store keeps its promise
    // The first call signals entered and blocks until released, which keeps the writer's thread in
    // the middle of writing ["a"].
    const auto writeFile = [&](const fs::path& path, const std::string& content) {
        if (writes++ == 0) {
            entered.set_value();
            released.wait();
        }
        // Writes through a temporary file, with mode 0600.
        return FileSystem::writeAtomically(path, content, 0600);
    };
    {
        WorkerThread writer;
        ShelfStore store(f.storage(), f.bookmarks, f.clock, f.root / "Trash", &writer, nullptr, writeFile);
        store.addText("a");
        // Waits until the writer is blocked inside its first write.
        entered.get_future().wait();
        store.addText("b");
        std::thread releaser([&] {
            // Releases the held write 200 ms later, while flush is waiting for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            release.set_value();
        });
        // Waits for the write under way, then writes the newer list.
        EXPECT_TRUE(store.flush());
        releaser.join();
        EXPECT_EQ(storedTexts(f), (std::vector<std::string>{"a", "b"}));
    }
    // The writer's thread has ended: nothing older came after.
    EXPECT_EQ(storedTexts(f), (std::vector<std::string>{"a", "b"}));
    // Two writes in all: the held ["a"] and flush's ["a", "b"], with no third older list after
    // them.
    EXPECT_EQ(writes, 2);
}

TEST(ShelfStore, TheWriterReplaysEveryKindOfChangeIntoTheListTheStoreHolds) {
    Fixture f;
    const auto a = f.file("a");
    const auto b = f.file("b");
    f.writeStore(R"([{"id":"0B6E1B4E-76F5-4C6B-9C3A-2B1F6B0E9A11","content":{"text":{"_0":"read"}}}])");
    ManualBackgroundRunner writer;
    ShelfStore store(f.storage(), f.bookmarks, f.clock, f.root / "Trash", &writer);
    // After the four changes below, the list is read, a, b, x and t, with the a given to addEach a
    // duplicate.
    store.addFiles({a, b});
    store.addEach({a}, {"https://x.example"});
    store.addText("t");
    writer.runNext();
    // Removes read and x, leaving a, b and t; after the rename and the new link, the list is a, b
    // renamed, t and y, all held in one pending write.
    store.remove({store.items()[0].id, store.items()[3].id});
    f.bookmarks.moved[b] = f.file("b renamed");
    store.refreshBookmarks();
    store.addLink("https://y.example");
    EXPECT_EQ(writer.pending(), 1u);
    writer.runNext();
    EXPECT_EQ(ShelfCodec::decode(f.stored()), store.items());
    ASSERT_EQ(store.items().size(), 4u);
    EXPECT_EQ(store.items()[1].file()->name, "b renamed");
}

TEST(ShelfStore, AParkedFileIsKnownAgainUnderItsNewNameAndAtItsOldPlaceWhenReplaced) {
    Fixture f;
    const auto a = f.file("a");
    const auto b = f.file("b");
    auto store = f.store();
    store.addFiles({a, b});
    // Renamed behind the store's back: dropped under its new name, it is the item already here.
    const auto renamed = f.file("renamed");
    // a's bookmark resolves to renamed, so dropping renamed matches a's item.
    f.bookmarks.moved[a] = renamed;
    store.addFiles({renamed});
    EXPECT_EQ(store.items().size(), 2u);
    // Another file at b's place (an editor that saves by replacing) is b's item.
    f.bookmarks.moved[b] = b;
    store.addFiles({b});
    EXPECT_EQ(store.items().size(), 2u);
    // Once an item has gone, its file is new again.
    store.remove({store.items()[0].id});
    store.addFiles({renamed});
    EXPECT_EQ(store.items().size(), 2u);
    EXPECT_EQ(store.items()[1].file()->name, "renamed");
}

// A store file of `count` texts, too large to be read on the caller's thread.
std::vector<ShelfItem> writeLargeStore(Fixture& f, int count) {
    std::vector<ShelfItem> items;
    for (int i = 0; i < count; ++i) {
        // 400 texts, each more than 200 bytes long.
        items.push_back({FileSystem::randomUUID(), ShelfItem::Text{"parked " + std::to_string(i) + std::string(200, '.')}});
    }
    f.writeStore(ShelfCodec::encode(items));
    return items;
}

TEST(ShelfStore, ALargeShelfIsReadByTheWriterAndWhatIsAddedMeanwhileFollowsItInOrder) {
    Fixture f;
    const auto read = writeLargeStore(f, 400);
    ManualBackgroundRunner writer;
    ManualScheduler scheduler(f.clock);
    ShelfStore store(f.storage(), f.bookmarks, f.clock, f.root / "Trash", &writer, &scheduler);
    int changes = 0;
    auto sub = store.changed.connect([&] { ++changes; });
    // Queues the read as the writer's only task; the changes below wait until it is done.
    store.loadInBackground();
    store.addText("dropped");
    store.addLink("https://x.example");
    store.remove({read[0].id});
    EXPECT_FALSE(store.isLoaded());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(writer.pending(), 1u);  // the read, nothing to write yet
    writer.runNext();
    // The list that was read is applied only when the scheduler runs it.
    EXPECT_FALSE(store.isLoaded());  // read, handed back through the scheduler
    scheduler.runPending();
    ASSERT_TRUE(store.isLoaded());
    EXPECT_GE(changes, 1);
    // The 400 items read, less read[0] which was removed, plus "dropped" and the link make 401;
    // "dropped" sits at 399 and the link at 400.
    ASSERT_EQ(store.items().size(), 401u);
    EXPECT_EQ(store.items()[0], read[1]);
    EXPECT_EQ(store.items()[399].text()->text, "dropped");
    EXPECT_EQ(store.items()[400].link()->url, "https://x.example");
    EXPECT_EQ(writer.pending(), 1u);
    writer.runNext();
    EXPECT_EQ(ShelfCodec::decode(f.stored()), store.items());
}

TEST(ShelfStore, WhatIsAddedWhileALargeShelfIsReadIsWrittenWhenTheStoreEndsFirst) {
    // The store ends before the writer read the file, or before the list it read was handed back.
    for (const int ranBeforeTheEnd : {0, 1}) {
        Fixture f;
        const auto read = writeLargeStore(f, 400);
        ManualBackgroundRunner writer;
        ManualScheduler scheduler(f.clock);
        {
            ShelfStore store(f.storage(), f.bookmarks, f.clock, f.root / "Trash", &writer, &scheduler);
            store.addText("dropped");
            for (int i = 0; i < ranBeforeTheEnd; ++i) writer.runNext();
        }
        while (writer.runNext()) {
        }
        scheduler.runPending();
        const auto stored = ShelfCodec::decode(f.stored());
        ASSERT_TRUE(stored) << ranBeforeTheEnd;
        // In both cases the file ends with the 400 items read and then "dropped".
        ASSERT_EQ(stored->size(), 401u) << ranBeforeTheEnd;
        EXPECT_EQ((*stored)[399], read[399]);
        EXPECT_EQ(stored->back().text()->text, "dropped");
    }
}

TEST(ShelfStore, TwoStoresOverOneFileKeepEachOthersChanges) {
    Fixture f;
    f.writeStore(R"([{"id":"0B6E1B4E-76F5-4C6B-9C3A-2B1F6B0E9A11","content":{"text":{"_0":"x"}}}])");
    auto first = f.store();
    auto second = f.store();
    EXPECT_EQ(first.items().size(), 1u);
    EXPECT_EQ(second.items().size(), 1u);
    // Neither store has a writer, and each change keeps the other store's items on disk: second's
    // remove drops x, and first's a2 keeps b, giving a, b, a2.
    first.addText("a");
    second.addText("b");
    second.remove({"0B6E1B4E-76F5-4C6B-9C3A-2B1F6B0E9A11"});
    first.addText("a2");
    EXPECT_EQ(storedTexts(f), (std::vector<std::string>{"a", "b", "a2"}));
    auto third = f.store();
    std::vector<std::string> read;
    for (const auto& item : third.items()) read.push_back(item.text()->text);
    EXPECT_EQ(read, (std::vector<std::string>{"a", "b", "a2"}));
}

TEST(ShelfStore, AListMergedWithAnotherStoresFileIsShownOnceNoChangeOfItsOwnIsOnTheWay) {
    Fixture f;
    f.writeStore("[]");
    ManualBackgroundRunner writer;
    ManualScheduler scheduler(f.clock);
    ShelfStore store(f.storage(), f.bookmarks, f.clock, f.root / "Trash", &writer, &scheduler);
    EXPECT_TRUE(store.items().empty());
    // A second store writes "other" straight to the file, which store has not seen.
    f.store().addText("other");
    store.addText("a");
    // Writes a merged with other and queues the merged list to be handed back.
    writer.runNext();
    store.addText("b");  // made before the merged list came back: that list lacks it
    scheduler.runPending();
    // The merged list is not shown, because b is still on the way: the items are a then b.
    ASSERT_EQ(store.items().size(), 2u);
    EXPECT_EQ(store.items()[0].text()->text, "a");
    int changes = 0;
    auto sub = store.changed.connect([&] { ++changes; });
    writer.runNext();
    scheduler.runPending();
    // The second write merges b; its list is shown with one changed signal.
    EXPECT_EQ(changes, 1);
    std::vector<std::string> shown;
    for (const auto& item : store.items()) shown.push_back(item.text()->text);
    EXPECT_EQ(shown, (std::vector<std::string>{"other", "a", "b"}));
    EXPECT_EQ(storedTexts(f), shown);
}

TEST(ShelfStore, TwoStoresWritingOnTheirWritersAtOnceLoseNothing) {
    Fixture f;
    std::set<std::string> added;
    {
        WorkerThread firstWriter, secondWriter;
        ShelfStore first(f.storage(), f.bookmarks, f.clock, f.root / "Trash", &firstWriter);
        ShelfStore second(f.storage(), f.bookmarks, f.clock, f.root / "Trash", &secondWriter);
        // 40 rounds of 2 stores give 80 distinct texts, written on two threads at once.
        for (int i = 0; i < 40; ++i) {
            for (auto* store : {&first, &second}) {
                const auto text = std::to_string(i) + (store == &first ? "a" : "b");
                store->addText(text);
                added.insert(text);
            }
            if (i % 8 == 0) std::this_thread::yield();
        }
        EXPECT_TRUE(first.flush());
        EXPECT_TRUE(second.flush());
    }
    const auto stored = storedTexts(f);
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), added);
    // Equal sets and equal sizes mean that every text is there exactly once.
    EXPECT_EQ(stored.size(), added.size());
}

TEST(ShelfStore, NoStoreFileMeansAnEmptyShelfAndNothingWritten) {
    Fixture f;
    auto store = f.store();
    EXPECT_TRUE(store.items().empty());
    EXPECT_FALSE(fs::exists(f.storage()));
    // Reading a missing file logs nothing and does not set anything aside.
    EXPECT_TRUE(f.logged.empty());
}

}  // namespace
