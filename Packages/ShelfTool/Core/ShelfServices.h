#pragma once

class BackgroundRunner;
class Bookmarks;
class FolderWatcher;
class PointerWatcher;

// What only the Shelf uses, filled by the composition root (Linux:
// InodeBookmarks, X11PointerWatcher, InotifyFolderWatcher) and by tests with
// fakes. A member left none is replaced by the tool: no file can be parked,
// shaking does nothing, the open shelf shows a renamed file's new name only
// when it is opened again. Without a writer the tool makes a thread of its own
// for the store's writes, so that they never wait behind the program's other
// background work.
struct ShelfServices {
    Bookmarks* bookmarks = nullptr;      // bookmarks that follow parked files
    PointerWatcher* pointer = nullptr;   // the global pointer, for the shake gesture
    FolderWatcher* folders = nullptr;    // the folders of the files the open shelf shows
    BackgroundRunner* writer = nullptr;  // writes the store's file (tests: a runner they drive)
};
