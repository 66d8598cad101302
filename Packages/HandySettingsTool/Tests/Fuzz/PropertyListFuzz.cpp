// Fuzz entry point of the property-list reader (libFuzzer), not built with the
// program or the tests. Every input must be read without a crash, a leak or
// undefined behaviour, and whatever reads and writes back must read again as
// the same value and write the same bytes. Seeds: property-list-seeds/.
//
// Built by hand with clang (the packages clang and libclang-rt-14-dev):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
//     -IPackages Packages/HandySettingsTool/Tests/Fuzz/PropertyListFuzz.cpp \
//     Packages/HandySettingsTool/Core/PropertyList.cpp Packages/PellomarCore/Core/Base64.cpp \
//     Packages/PellomarCore/Core/Utf8.cpp -lcrypto -o build-fuzz/property-list-fuzz
//   build-fuzz/property-list-fuzz -runs=1000000 -max_len=4096 -timeout=1 CORPUS \
//     Packages/HandySettingsTool/Tests/Fuzz/property-list-seeds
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
