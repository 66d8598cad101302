/*
 * Converts the shelf's item list to and from its JSON text and checks the shape of ids and URLs.
 * encode writes each item as an upper-cased id plus a content object keyed by its kind. decode
 * parses without exceptions and checks every entry through stringAt and contentOf; one malformed
 * entry refuses the whole list. Ids that collide after upper-casing are replaced by fresh random
 * ones. Link content must pass isAbsoluteURL, and scheme relies on it as well.
 */
#include "ShelfTool/Core/ShelfItem.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>

#include "PellomarCore/Core/Base64.h"
#include "PellomarCore/Core/FileSystem.h"

namespace ShelfCodec {

namespace {
using Json = nlohmann::json;

std::string upper(std::string text) {
    // The lambda takes unsigned char, so bytes above 0x7F never reach toupper as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The one string under `key` of `object`, or none.
std::optional<std::string> stringAt(const Json& object, const char* key) {
    const auto it = object.find(key);
    // A present key holding a non-string, such as "name": 5, counts as absent and so makes the
    // entry malformed.
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<ShelfItem::Content> contentOf(const Json& content) {
    if (!content.is_object()) return std::nullopt;
    // Exactly one kind key must be present: an object with both "file" and "text", or with
    // neither, is refused. Any other keys are ignored.
    const int kinds = int(content.contains("file")) + int(content.contains("text")) + int(content.contains("link"));
    if (kinds != 1) return std::nullopt;
    if (const auto it = content.find("file"); it != content.end()) {
        if (!it->is_object()) return std::nullopt;
        const auto bookmark = stringAt(*it, "bookmark");
        const auto name = stringAt(*it, "name");
        if (!bookmark || !name) return std::nullopt;
        // A bookmark that is not valid Base64 refuses the entry.
        auto bytes = Base64::decode(*bookmark);
        if (!bytes) return std::nullopt;
        return ShelfItem::File{std::move(*bytes), *name};
    }
    if (const auto it = content.find("text"); it != content.end()) {
        if (!it->is_object()) return std::nullopt;
        auto text = stringAt(*it, "_0");
        if (!text) return std::nullopt;
        return ShelfItem::Text{std::move(*text)};
    }
    // at() cannot throw here, because the count above leaves "link" as the only kind present.
    const auto& link = content.at("link");
    if (!link.is_object()) return std::nullopt;
    auto url = stringAt(link, "_0");
    // A URL with no scheme, such as "example.com", has no colon and is refused.
    if (!url || !isAbsoluteURL(*url)) return std::nullopt;
    return ShelfItem::Link{std::move(*url)};
}
}  // namespace

bool isUUID(std::string_view text) {
    // The 8-4-4-4-12 layout: dashes at offsets 8, 13, 18 and 23, and hex digits of either case
    // everywhere else.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool isAbsoluteURL(std::string_view text) {
    const auto colon = text.find(':');
    // A leading colon, as in ":x", leaves an empty scheme and is refused.
    if (colon == std::string_view::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    // The scheme is a letter followed by letters, digits, '+', '-' or '.'. "mailto:x" passes;
    // "1ab:x" fails on its first character.
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

std::string scheme(std::string_view url) {
    if (!isAbsoluteURL(url)) return {};
    std::string s(url.substr(0, url.find(':')));
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string encode(const std::vector<ShelfItem>& items) {
    Json list = Json::array();
    for (const auto& item : items) {
        Json content;
        if (const auto* f = item.file()) {
            content["file"] = {{"bookmark", Base64::encode(f->bookmark)}, {"name", f->name}};
        } else if (const auto* t = item.text()) {
            content["text"] = {{"_0", t->text}};
        } else if (const auto* l = item.link()) {
            content["link"] = {{"_0", l->url}};
        }
        // Ids are upper-cased on the way out, so the file holds the same form that decode
        // produces.
        list.push_back({{"id", upper(item.id)}, {"content", std::move(content)}});
    }
    // Invalid UTF-8 (a file name from a foreign file system) is replaced, never a throw.
    return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::vector<ShelfItem>> decode(std::string_view json) {
    // With exceptions off, bad JSON comes back as a discarded value instead of throwing.
    const Json list = Json::parse(json.begin(), json.end(), nullptr, false);
    if (list.is_discarded() || !list.is_array()) return std::nullopt;
    std::vector<ShelfItem> items;
    std::set<std::string> ids;
    for (const auto& entry : list) {
        if (!entry.is_object()) return std::nullopt;
        const auto id = stringAt(entry, "id");
        const auto content = entry.find("content");
        if (!id || !isUUID(*id) || content == entry.end()) return std::nullopt;
        auto value = contentOf(*content);
        if (!value) return std::nullopt;
        std::string itemId = upper(*id);
        // The duplicate test runs after upper-casing, so "ab…" and "AB…" collide. The later item
        // gets a new id, which is recorded so that it cannot be handed out twice.
        if (!ids.insert(itemId).second) {
            itemId = FileSystem::randomUUID();
            ids.insert(itemId);
        }
        items.push_back(ShelfItem{std::move(itemId), std::move(*value)});
    }
    return items;
}

}  // namespace ShelfCodec
