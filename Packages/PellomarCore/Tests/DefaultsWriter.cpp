// Writes `count` keys "<prefix>.<n>" into one suite file, one write at a time,
// as a second process sharing the suite would.
#include <cstdlib>
#include <string>

#include "PellomarCore/Core/FileDefaults.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    FileDefaults store(argv[1]);
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) store.set(prefix + "." + std::to_string(i), DefaultsValue(static_cast<std::int64_t>(i)));
    return 0;
}
