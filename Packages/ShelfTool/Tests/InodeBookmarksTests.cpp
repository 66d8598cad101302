#include <gtest/gtest.h>

#include <fstream>

#include "ShelfTool/Linux/InodeBookmarks.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path root;
    Folder() {
        char pattern[] = "/tmp/shelf-bookmarks-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~Folder() { fs::remove_all(root); }
    fs::path file(const std::string& name, const std::string& content = "x") {
        std::ofstream(root / name) << content;
        return root / name;
    }
};

TEST(InodeBookmarks, FollowAnItemMovedWhileTheProgramRuns) {
    Folder f;
    const auto a = f.file("a");
    InodeBookmarks bookmarks;
    const auto bytes = bookmarks.make(a);
    ASSERT_TRUE(bytes);
    auto resolved = bookmarks.resolve(*bytes);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, a);
    EXPECT_FALSE(resolved->isStale);
    fs::create_directory(f.root / "sub");
    fs::rename(a, f.root / "sub" / "renamed");
    resolved = bookmarks.resolve(*bytes);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, f.root / "sub" / "renamed");
    EXPECT_TRUE(resolved->isStale);
    fs::remove(f.root / "sub" / "renamed");
    EXPECT_FALSE(bookmarks.resolve(*bytes));
}

TEST(InodeBookmarks, AfterARestartOnlyThePathIsLeft) {
    Folder f;
    const auto a = f.file("a");
    const auto bytes = InodeBookmarks().make(a);
    ASSERT_TRUE(bytes);
    InodeBookmarks later;
    EXPECT_FALSE(later.resolve(*bytes)->isStale);
    fs::remove(a);
    f.file("a", "saved by replacing");
    const auto replaced = later.resolve(*bytes);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->path, a);
    EXPECT_TRUE(replaced->isStale);
    fs::remove(a);
    EXPECT_FALSE(later.resolve(*bytes));
}

TEST(InodeBookmarks, RefuseWhatTheyDidNotMake) {
    InodeBookmarks bookmarks;
    for (const std::string text : {"", "pellomar-bookmark-1\n1\n", "pellomar-bookmark-1\nx\n2\n/tmp",
                                   "pellomar-bookmark-1\n1\n2\nrelative", "other\n1\n2\n/tmp"}) {
        EXPECT_FALSE(bookmarks.resolve(Bookmarks::Bytes(text.begin(), text.end()))) << text;
    }
    EXPECT_FALSE(bookmarks.make("/nonexistent/shelf/file"));
}

}  // namespace
