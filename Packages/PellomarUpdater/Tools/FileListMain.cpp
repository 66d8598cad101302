// Prints the file list of a bundle, the payload the release tooling signs:
//   pellomar-file-list <bundle folder> <bundle identifier> <team>
#include <cstdio>

#include "PellomarUpdater/Core/FileList.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <bundle folder> <bundle identifier> <team>\n", argv[0]);
        return 2;
    }
    const auto list = FileList::make(argv[1], argv[2], argv[3]);
    if (!list) {
        std::fprintf(stderr, "%s: cannot list %s (unreadable, or a device, FIFO, socket or setuid item)\n", argv[0], argv[1]);
        return 1;
    }
    std::fwrite(list->data(), 1, list->size(), stdout);
    return 0;
}
