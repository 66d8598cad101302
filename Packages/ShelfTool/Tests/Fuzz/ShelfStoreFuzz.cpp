// libFuzzer entry point of the shelf store's reader ("Shelf.json" may be
// damaged or edited by hand): any bytes are read as a list of items or as
// unreadable, and a list that was read is written and read back unchanged.
// Seeds: corpus/shelf-store/.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ShelfTool/Core/ShelfItem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto items = ShelfCodec::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!items) return 0;
    const auto again = ShelfCodec::decode(ShelfCodec::encode(*items));
    if (!again || *again != *items) __builtin_trap();
    return 0;
}
