#pragma once

class Bookmarks;
class PointerWatcher;

// What only the Shelf uses, filled by the composition root (Linux:
// InodeBookmarks, X11PointerWatcher) and by tests with fakes. A member left
// none is replaced by the tool: no file can be parked, shaking does nothing.
struct ShelfServices {
    Bookmarks* bookmarks = nullptr;     // bookmarks that follow parked files
    PointerWatcher* pointer = nullptr;  // the global pointer, for the shake gesture
};
