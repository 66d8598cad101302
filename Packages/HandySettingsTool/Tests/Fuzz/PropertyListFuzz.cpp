// Fuzz entry point of the property-list reader (libFuzzer), not built with the
// program or the tests. Every input must be read without a crash, a leak or
// undefined behaviour, and whatever reads and writes back must read again as
// the same value and write the same bytes. Seeds: corpus/property-list/;
// built and run by scripts/fuzz.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "HandySettingsTool/Core/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto value = PropertyList::parse(bytes);
    if (!value) return 0;
    const auto xml = PropertyList::toXML(*value);
    if (!xml) return 0;
    const auto again = PropertyList::parse(*xml);
    if (!again || !(*again == *value)) std::abort();
    if (PropertyList::toXML(*again) != xml) std::abort();
    return 0;
}
