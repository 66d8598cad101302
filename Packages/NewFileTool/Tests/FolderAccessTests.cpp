/*
 * Tests FolderAccess over memory defaults and fake folder bookmarks. With its second argument
 * false (the direct edition) it needs no grants and covers every path. Otherwise it loads the
 * stored bookmark list: it lists usable folders, keeps an absent disk's grant in the store, renews
 * a stale one and drops a broken one. Any non-data element clears the whole list. Adding and the
 * one-time ask both go through the callback passed in.
 */
#include <gtest/gtest.h>

#include "NewFileTool/Core/FolderAccess.h"
#include "NewFileTool/Testing/FakeNewFilePorts.h"

namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// The stored value the tests expect: each folder's fake bookmark data, in the given order.
DefaultsValue storedList(const Paths& folders) {
    DefaultsValue::List list;
    for (const auto& f : folders) list.emplace_back(FakeFolderBookmarks::dataFor(f));
    return DefaultsValue(list);
}

TEST(FolderAccess, TheDirectEditionReadsAndStoresNothingAndCoversEverything) {
    MemoryDefaults defaults;
    bool asked = false;
    // The ask callback only records that it was called; in this edition it must never be.
    FolderAccess access(defaults, false, nullptr, [&](const fs::path&) {
        asked = true;
        return std::optional<fs::path>();
    });
    EXPECT_TRUE(access.hasAccess());
    EXPECT_TRUE(access.covers("/anywhere"));
    access.askOnceIfNeeded();
    EXPECT_FALSE(asked);
    // Not even the asked flag is written.
    EXPECT_TRUE(defaults.snapshot().empty());
}

TEST(FolderAccess, IsInsideComparesStandardisedPathsByteForByte) {
    const Paths granted{"/home/me/Documents/"};
    // A trailing slash on the grant, the grant itself, a descendant and a path with "." all count
    // as inside.
    for (const fs::path p : {"/home/me/Documents", "/home/me/Documents/Work/a", "/home/me/Documents/./x"}) {
        EXPECT_TRUE(FolderAccess::isInside(p, granted)) << p;
    }
    // A name that merely starts with the grant's, a ".." that leaves the grant, and the grant's
    // parent are all outside.
    for (const fs::path p : {"/home/me/Documents2", "/home/me/Documents/../Desktop", "/home/me"}) {
        EXPECT_FALSE(FolderAccess::isInside(p, granted)) << p;
    }
    EXPECT_TRUE(FolderAccess::isInside("/media/any", {"/"}));
    // "é" composed and decomposed name different folders on Linux.
    EXPECT_FALSE(FolderAccess::isInside("/home/e\xCC\x81t\xC3\xA9", {"/home/\xC3\xA9t\xC3\xA9"}));
}

TEST(FolderAccess, AGrantWhoseDiskIsAbsentIsKeptAndABrokenOneIsDropped) {
    MemoryDefaults defaults;
    FakeFolderBookmarks bookmarks;
    // Four stored grants: a reachable folder, an absent disk, broken data ('x') and a stale
    // bookmark.
    DefaultsValue::List list{DefaultsValue(FakeFolderBookmarks::dataFor("/home/me")),
                             DefaultsValue(FakeFolderBookmarks::dataFor("/media/usb")),
                             DefaultsValue(FakeFolderBookmarks::Data{'x'}), DefaultsValue(FakeFolderBookmarks::dataFor("/srv"))};
    defaults.set(FolderAccess::bookmarksKey, DefaultsValue(list));
    bookmarks.absent = {"/media/usb"};
    bookmarks.stale = {"/srv"};
    FolderAccess access(defaults, true, &bookmarks, {});
    // Only the reachable and the renewed folders are listed; the broken grant is gone.
    EXPECT_EQ(access.folders(), (Paths{"/home/me", "/srv"}));
    // The store keeps the absent disk's grant in its place and drops the broken one; the renewal
    // is the fake's one creation.
    EXPECT_EQ(*defaults.object(FolderAccess::bookmarksKey), storedList({"/home/me", "/media/usb", "/srv"}));
    EXPECT_EQ(bookmarks.creations, 1);  // the stale one was renewed

    // Removing a folder keeps the absent disk's grant too.
    access.remove("/home/me");
    // After the removal, the listed folders are stored first and the absent disk's grant after
    // them.
    EXPECT_EQ(*defaults.object(FolderAccess::bookmarksKey), storedList({"/srv", "/media/usb"}));
    bookmarks.absent.clear();
    FolderAccess later(defaults, true, &bookmarks, {});
    // Once the disk is present, a new instance lists both folders in the stored order.
    EXPECT_EQ(later.folders(), (Paths{"/srv", "/media/usb"}));
}

TEST(FolderAccess, ANonDataElementEmptiesTheWholeListAndTheEmptyListIsStored) {
    MemoryDefaults defaults;
    FakeFolderBookmarks bookmarks;
    defaults.set(FolderAccess::bookmarksKey,
                 DefaultsValue(DefaultsValue::List{DefaultsValue(FakeFolderBookmarks::dataFor("/a")), DefaultsValue("/b")}));
    FolderAccess access(defaults, true, &bookmarks, {});
    EXPECT_TRUE(access.folders().empty());
    EXPECT_FALSE(access.hasAccess());
    // The emptied list is written back, replacing the bad one.
    EXPECT_EQ(*defaults.object(FolderAccess::bookmarksKey), DefaultsValue(DefaultsValue::List{}));
}

TEST(FolderAccess, AddSkipsDuplicatesAndAskOnceAsksOnceEvenWhenCancelled) {
    MemoryDefaults defaults;
    FakeFolderBookmarks bookmarks;
    std::optional<fs::path> answer;
    int asked = 0;
    FolderAccess access(defaults, true, &bookmarks, [&](const fs::path&) {
        ++asked;
        return answer;
    });
    // The second call does not ask again even though the first answer was a cancel, because the
    // asked flag is now stored.
    access.askOnceIfNeeded();
    access.askOnceIfNeeded();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(defaults.boolean(FolderAccess::askedKey), true);
    answer = "/home/me";
    // With the callback now answering a folder, adding it twice stores it once.
    access.add();
    access.add();
    EXPECT_EQ(access.folders(), Paths{"/home/me"});
    EXPECT_EQ(*defaults.object(FolderAccess::bookmarksKey), storedList({"/home/me"}));
    EXPECT_TRUE(access.covers("/home/me/Work"));
    EXPECT_FALSE(access.covers("/srv"));
}

}  // namespace
