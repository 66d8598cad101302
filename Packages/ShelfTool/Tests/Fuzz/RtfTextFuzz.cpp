// libFuzzer entry point of the RTF reader, which reads what other programs
// drop on the shelf: any bytes end in a text or none, within the input's
// bounds, and a text is valid UTF-8 without NUL characters.
// Seeds: corpus/rtf-text/.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PellomarCore/Core/Utf8.h"
#include "ShelfTool/Core/RtfText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto plain = RtfText::plain(std::string_view(reinterpret_cast<const char*>(data), size));
    if (plain && (!Utf8::isValid(*plain) || plain->find('\0') != std::string::npos)) __builtin_trap();
    return 0;
}
