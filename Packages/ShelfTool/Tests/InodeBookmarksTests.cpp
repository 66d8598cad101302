#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "ShelfTool/Linux/InodeBookmarks.h"

namespace fs = std::filesystem;

namespace {

// The items lie one level down in a folder of the test's own: a lost item is
// looked for in its folder and the one above, which must not be /tmp, where
// tests running alongside make and delete files (and free inode numbers).
struct Folder {
    fs::path base;
    fs::path root;
    Folder() {
        char pattern[] = "/tmp/shelf-bookmarks-XXXXXX";
        base = mkdtemp(pattern);
        root = base / "items";
        fs::create_directory(root);
    }
    ~Folder() { fs::remove_all(base); }
    fs::path file(const std::string& name, const std::string& content = "x") {
        std::ofstream(root / name) << content;
        return root / name;
    }
};

TEST(InodeBookmarks, FollowAnItemRenamedOrMovedNearbyWhileTheProgramRuns) {
    Folder f;
    fs::create_directories(f.root / "from");
    const auto a = f.file("from/a");
    InodeBookmarks bookmarks;
    const auto bytes = bookmarks.make(a);
    ASSERT_TRUE(bytes);
    auto resolved = bookmarks.resolve(*bytes);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, a);
    EXPECT_FALSE(resolved->isStale);
    // Each step from the last place: in its folder, below it, beside it, above it.
    for (const fs::path to : {"from/renamed", "from/sub/below", "from/beside/moved", "from/top"}) {
        fs::create_directories((f.root / to).parent_path());
        fs::rename(resolved->path, f.root / to);
        resolved = bookmarks.resolve(*bytes);
        ASSERT_TRUE(resolved) << to;
        EXPECT_EQ(resolved->path, f.root / to);
        EXPECT_TRUE(resolved->isStale);
    }
    fs::remove(f.root / "from/top");
    EXPECT_FALSE(bookmarks.resolve(*bytes));
}

// Open descriptors of this process.
std::size_t openDescriptors() {
    return std::size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(InodeBookmarks, HoldNoDescriptorSoAParkedFileNeverKeepsItsFileSystemBusy) {
    Folder f;
    const auto before = openDescriptors();
    InodeBookmarks bookmarks;
    std::vector<Bookmarks::Bytes> made;
    for (const char* name : {"a", "b", "c"}) {
        made.push_back(*bookmarks.make(f.file(name)));
        ASSERT_TRUE(bookmarks.resolve(made.back()));
    }
    fs::rename(f.root / "a", f.root / "moved");
    EXPECT_EQ(bookmarks.resolve(made[0])->path, f.root / "moved");
    EXPECT_EQ(openDescriptors(), before);
    for (const auto& bytes : made) bookmarks.release(bytes);
    EXPECT_EQ(openDescriptors(), before);
}

TEST(InodeBookmarks, AfterARestartOnlyThePathIsLeft) {
    Folder f;
    const auto a = f.file("a");
    const auto bytes = InodeBookmarks().make(a);
    ASSERT_TRUE(bytes);
    InodeBookmarks later;
    EXPECT_FALSE(later.resolve(*bytes)->isStale);
    f.file("a.new", "saved by replacing");  // as editors save: a new file renamed over the old one
    fs::rename(f.root / "a.new", a);
    const auto replaced = later.resolve(*bytes);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->path, a);
    EXPECT_TRUE(replaced->isStale);
    fs::remove(a);
    EXPECT_FALSE(later.resolve(*bytes));
    // A bookmark of the first form, without a birth time, still resolves.
    const auto b = f.file("b");
    struct stat st {};
    ASSERT_EQ(::stat(b.c_str(), &st), 0);
    const auto first = "pellomar-bookmark-1\n" + std::to_string(st.st_dev) + "\n" + std::to_string(st.st_ino) + "\n" + b.string();
    const auto resolved = later.resolve(Bookmarks::Bytes(first.begin(), first.end()));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, b);
    EXPECT_FALSE(resolved->isStale);
}

// Whether a bookmark and a path share a key.
bool shareAKey(const InodeBookmarks& bookmarks, const Bookmarks::Bytes& bytes, const fs::path& path) {
    const auto mine = bookmarks.keys(bytes);
    const auto theirs = bookmarks.keysOf(path);
    if (!mine || !theirs) return false;
    for (const auto& key : *mine) {
        if (std::find(theirs->begin(), theirs->end(), key) != theirs->end()) return true;
    }
    return false;
}

TEST(InodeBookmarks, ABookmarkSharesAKeyWithEveryPlaceItResolvesTo) {
    Folder f;
    fs::create_directories(f.root / "dir");
    const auto a = f.file("a");
    const auto folder = f.root / "dir";
    const auto other = f.file("other");
    InodeBookmarks bookmarks;
    const auto aBytes = *bookmarks.make(a);
    const auto folderBytes = *bookmarks.make(folder.string() + "/");
    EXPECT_TRUE(shareAKey(bookmarks, aBytes, a));
    EXPECT_TRUE(shareAKey(bookmarks, aBytes, f.root / "." / "a"));
    EXPECT_TRUE(shareAKey(bookmarks, folderBytes, folder));
    EXPECT_FALSE(shareAKey(bookmarks, aBytes, other));
    // Renamed: it resolves to the new name, found by its inode.
    fs::rename(a, f.root / "renamed");
    ASSERT_EQ(bookmarks.resolve(aBytes)->path, f.root / "renamed");
    EXPECT_TRUE(shareAKey(bookmarks, aBytes, f.root / "renamed"));
    // Replaced at its stored place, after a restart: it resolves there, found by its path.
    fs::rename(f.root / "renamed", f.root / "elsewhere");
    f.file("a", "a new file");
    ASSERT_EQ(InodeBookmarks().resolve(aBytes)->path, a);
    EXPECT_TRUE(shareAKey(bookmarks, aBytes, a));
    // What never resolves has no keys.
    const std::string garbage = "other\n1\n2\n/tmp";
    EXPECT_EQ(bookmarks.keys(Bookmarks::Bytes(garbage.begin(), garbage.end())), Bookmarks::Keys{});
}

TEST(InodeBookmarks, RefuseWhatTheyDidNotMake) {
    InodeBookmarks bookmarks;
    for (const std::string text :
         {"", "pellomar-bookmark-1\n1\n", "pellomar-bookmark-1\nx\n2\n/tmp", "pellomar-bookmark-1\n1\n2\nrelative",
          "other\n1\n2\n/tmp", "pellomar-bookmark-2\n1\n2\n3x\n/tmp", "pellomar-bookmark-2\n1\n2\n/tmp"}) {
        EXPECT_FALSE(bookmarks.resolve(Bookmarks::Bytes(text.begin(), text.end()))) << text;
    }
    EXPECT_FALSE(bookmarks.make("/nonexistent/shelf/file"));
}

}  // namespace
