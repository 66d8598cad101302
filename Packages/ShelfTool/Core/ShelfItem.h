#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One entry on the shelf: a parked file (held by a bookmark, so it follows the
// file when it is moved or renamed), a piece of text, or a web link.
struct ShelfItem {
    struct File {
        std::vector<std::uint8_t> bookmark;
        std::string name;  // the last path component when added or last renewed
        bool operator==(const File&) const = default;
    };
    struct Text {
        std::string text;  // kept exactly as it came, blanks included
        bool operator==(const Text&) const = default;
    };
    struct Link {
        std::string url;  // absolute, never a file link
        bool operator==(const Link&) const = default;
    };
    using Content = std::variant<File, Text, Link>;

    std::string id;  // upper-case UUID text; made once when the item is added
    Content content;
    bool operator==(const ShelfItem&) const = default;

    const File* file() const { return std::get_if<File>(&content); }
    const Text* text() const { return std::get_if<Text>(&content); }
    const Link* link() const { return std::get_if<Link>(&content); }
};

// The store file's format: a compact JSON array of
//   {"id":"<UUID>","content":{"file":{"bookmark":"<base64>","name":"..."}}}
//   {"id":"<UUID>","content":{"text":{"_0":"..."}}}
//   {"id":"<UUID>","content":{"link":{"_0":"<absolute URL>"}}}
// Reading takes any key order and whitespace and ignores unknown keys; it
// refuses the whole file when any item is malformed. Ids that repeat an
// earlier item's are replaced by fresh ones, so no item is lost and every
// item can still be told apart.
namespace ShelfCodec {
std::string encode(const std::vector<ShelfItem>& items);
std::optional<std::vector<ShelfItem>> decode(std::string_view json);
// Whether `text` is a UUID (either case) in its 36-character form.
bool isUUID(std::string_view text);
// Whether `text` is an absolute URL: a scheme, a colon, and no blanks or controls.
bool isAbsoluteURL(std::string_view text);
// The lower-cased scheme of an absolute URL, or empty.
std::string scheme(std::string_view url);
}  // namespace ShelfCodec
