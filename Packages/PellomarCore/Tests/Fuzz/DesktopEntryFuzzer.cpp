// Reads arbitrary bytes as a desktop entry, as any installed program's entry
// may be, and splits every Exec value found; a split command line must quote
// back to arguments that split the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "PellomarCore/Core/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto group = DesktopEntry::mainGroup(text)) {
        for (const auto& [key, value] : *group) (void)DesktopEntry::parseExec(value);
    }
    const auto printable = [](const std::string& argument) {
        for (const unsigned char c : argument)
            if (c < 0x20 || c == 0x7f) return false;
        return true;
    };
    if (const auto arguments = DesktopEntry::parseExec(text);
        arguments && std::all_of(arguments->begin(), arguments->end(), printable)) {
        const auto again = DesktopEntry::parseExec(DesktopEntry::execValue(*arguments));
        if (!again || *again != *arguments) std::abort();
    }
    return 0;
}
