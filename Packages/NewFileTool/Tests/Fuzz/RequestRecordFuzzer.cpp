// Feeds arbitrary bytes to the request record's decoder, as a hostile writer
// of the shared request folder could; a request that decodes must encode and
// decode to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "NewFileTool/Core/FinderRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = FinderRequest::decode(text);
    if (const auto* request = std::get_if<FinderRequest>(&decoded)) {
        const auto encoded = FinderRequest::encode(*request);
        if (const auto* json = std::get_if<std::string>(&encoded)) {
            const auto again = FinderRequest::decode(*json);
            const auto* same = std::get_if<FinderRequest>(&again);
            if (!same || !(*same == *request)) std::abort();
        }
    }
    (void)FinderRequest::decodeAction(text);
    return 0;
}
