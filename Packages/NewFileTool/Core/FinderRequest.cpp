/*
 * Converts FinderRequest records and their actions to and from JSON text, and reports each failure
 * as a FinderRequestCodingError instead of throwing. Encoding runs toJSON, which applies the path,
 * UTF-8 and time checks before it builds any object, and then dump, which writes compact text with
 * every slash escaped. Decoding runs parse, then fromJSON or actionFromJSON. These check each
 * required key and its JSON type in a fixed order and return the first failure they meet.
 * checkPaths and isAcceptablePath serve both directions, so the writer refuses every cut path that
 * the reader would refuse.
 */
#include "NewFileTool/Core/FinderRequest.h"
#include "PellomarCore/Core/Utf8.h"

#include <climits>
#include <cmath>

using json = nlohmann::json;

namespace {

// 00:00:00 UTC on 1 January 2001 in Unix time.
constexpr std::chrono::seconds referenceDateOffset{978'307'200};

// Used when the action object holds none of the five case names, or more than one.
constexpr const char* invalidKeyCount = "Invalid number of keys found, expected one.";

FinderRequestCodingError error(FinderRequestCodingError::Kind kind, std::string description) {
    return FinderRequestCodingError{kind, std::move(description)};
}
FinderRequestCodingError missing(const std::string& key) {
    return error(FinderRequestCodingError::Kind::keyNotFound, "No value associated with key \"" + key + "\".");
}
// `expected` is a phrase such as "a string": mismatch("kindID", "a string") reads: Expected to
// decode a string for key "kindID".
FinderRequestCodingError mismatch(const std::string& key, const char* expected) {
    return error(FinderRequestCodingError::Kind::typeMismatch,
                 "Expected to decode " + std::string(expected) + " for key \"" + key + "\".");
}
FinderRequestCodingError badPath(const std::string& key) {
    return error(FinderRequestCodingError::Kind::dataCorrupted, "The value of \"" + key + "\" is not an absolute path.");
}

// Indexes by the variant's alternative, so this array must list the cases in Action's order (index
// 1, Cut, gives "cut"). A new case needs a name here and in actionFromJSON's list.
const char* caseName(const FinderRequest::Action& action) {
    static constexpr const char* names[] = {"newFile", "cut", "paste", "pasteMerging", "openTerminal"};
    return names[action.index()];
}

// `text` with every byte that is not part of valid UTF-8 shown as U+FFFD;
// none when the text is valid as it is.
std::optional<std::string> shownIfNotUTF8(std::string_view text) {
    std::string shown;
    bool changed = false;
    for (std::size_t i = 0; i < text.size();) {
        // A nonzero result is taken as the length of a valid sequence at i, which is copied whole.
        // On zero only the one byte is replaced and the scan moves on by one, so a bad byte never
        // swallows the bytes after it.
        if (const std::size_t n = Utf8::sequenceAt(text, i)) {
            shown.append(text.substr(i, n));
            i += n;
        } else {
            shown += "\xEF\xBF\xBD";
            changed = true;
            ++i;
        }
    }
    // Returning none for valid text lets callers tell it apart from a changed copy without
    // comparing the two.
    if (!changed) return std::nullopt;
    return shown;
}

// A path whose name is not UTF-8 cannot travel in JSON text: the error names it.
std::optional<FinderRequestCodingError> notUTF8(const std::string& path) {
    auto shown = shownIfNotUTF8(path);
    if (!shown) return std::nullopt;
    // The shown text goes into both the description and `item`, so a caller can name the item on
    // its own.
    return FinderRequestCodingError{FinderRequestCodingError::Kind::dataCorrupted,
                                    "The name of \"" + *shown + "\" is not valid UTF-8 text, so no request can carry it.",
                                    std::move(shown)};
}

// Payload checks shared by both directions: whatever a reader refuses, a writer
// must refuse too, or a request would be queued only to be dropped.
std::optional<FinderRequestCodingError> checkPaths(const FinderRequest::Action& action) {
    // Only Cut carries paths inside the action; every other case passes. The folder path is
    // checked separately by the record-level functions.
    if (const auto* cut = std::get_if<FinderRequest::Cut>(&action)) {
        for (const auto& p : cut->paths) {
            // The first failing path ends the check. A path that is both relative and not UTF-8
            // reports badPath, because acceptability is tested first.
            if (!FinderRequest::isAcceptablePath(p)) return badPath("paths");
            if (auto e = notUTF8(p)) return e;
        }
    }
    return std::nullopt;
}

}  // namespace

// Subtracting the offset moves the reading onto the 2001 base. For a clock counting from the Unix
// epoch, a reading of 978307200 s gives 0.0, and the double keeps any fraction of a second.
FinderRequest::Date FinderRequest::date(Clock::TimePoint time) {
    return std::chrono::duration_cast<Date>(time.time_since_epoch() - referenceDateOffset);
}

bool FinderRequest::isAcceptablePath(std::string_view path) {
    // Rejects an empty path, a relative path, and any path longer than PATH_MAX bytes before the
    // components are looked at.
    if (path.empty() || path.front() != '/' || path.size() > PATH_MAX) return false;
    if (path.find('\0') != std::string_view::npos) return false;
    // The walk starts after the leading slash. Because the loop runs while start <= size, a final
    // empty component is also visited, and empty components pass. "/a/../b" fails at "..", while
    // "/a//b/" passes.
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto component = path.substr(start, end - start);
        if (component == "." || component == "..") return false;
        start = end + 1;
    }
    return true;
}

// PasteMerging and OpenTerminal leave the payload as {}. Every case name therefore maps to an
// object, which actionFromJSON requires.
std::variant<json, FinderRequestCodingError> FinderRequest::toJSON(const Action& action) {
    if (auto e = checkPaths(action)) return *e;
    json payload = json::object();
    std::visit(
        [&payload](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, NewFile>) {
                payload["kindID"] = c.kindID;
            } else if constexpr (std::is_same_v<C, Cut>) {
                payload["paths"] = c.paths;
            } else if constexpr (std::is_same_v<C, Paste>) {
                payload["intoOpenWindow"] = c.intoOpenWindow;
            }
        },
        action);
    json out = json::object();
    out[caseName(action)] = std::move(payload);
    return out;
}

std::variant<json, FinderRequestCodingError> FinderRequest::toJSON(const FinderRequest& request) {
    auto action = toJSON(request.action);
    if (auto* e = std::get_if<FinderRequestCodingError>(&action)) return *e;
    // folderPath is optional, so it is checked only when present. Acceptability comes first, then
    // UTF-8, in the same order as for cut paths.
    if (request.folderPath && !isAcceptablePath(*request.folderPath)) return badPath("folderPath");
    if (request.folderPath) {
        if (auto e = notUTF8(*request.folderPath)) return *e;
    }
    // The reader refuses a non-finite time, so a NaN or infinite submittedAt is refused here too,
    // before anything is written.
    if (!std::isfinite(request.submittedAt.count()))
        return error(FinderRequestCodingError::Kind::dataCorrupted, "The time is not a finite number.");
    json out = json::object();
    out["action"] = std::move(std::get<json>(action));
    if (request.folderPath) out["folderPath"] = *request.folderPath;
    out["submittedAt"] = request.submittedAt.count();
    return out;
}

namespace {
// Compact output with every slash written escaped. A slash can only occur inside
// a string in JSON text, so escaping each one in the output is exact.
std::variant<std::string, FinderRequestCodingError> dump(const std::variant<json, FinderRequestCodingError>& value) {
    // An error from toJSON passes through unchanged, without any text being made.
    if (const auto* e = std::get_if<FinderRequestCodingError>(&value)) return *e;
    std::string text;
    try {
        // The library's dump throws on a string that is not valid UTF-8. kindID is not checked for
        // UTF-8 earlier, so such text first shows up here, as the exception.
        text = std::get<json>(value).dump();
    } catch (const json::exception&) {
        return error(FinderRequestCodingError::Kind::dataCorrupted, "A text of the request is not valid UTF-8.");
    }
    std::string out;
    // The 16 spare bytes cover a few escapes; with more slashes the string simply grows.
    out.reserve(text.size() + 16);
    for (char c : text) {
        // For example, "/home" is written as "\/home". A backslash already in the text is never
        // followed by a slash here, because the library writes no such escape.
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

std::optional<json> parse(std::string_view text) {
    // Without exceptions, bad input gives a discarded value rather than throwing; no parse
    // callback is used.
    json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}
}  // namespace

FinderRequest::Encoded FinderRequest::encode(const Action& action) {
    return dump(toJSON(action));
}
FinderRequest::Encoded FinderRequest::encode(const FinderRequest& request) {
    return dump(toJSON(request));
}

// Only the five known names are counted, so other keys beside them are ignored.
// {"cut":{…},"paste":{…}} counts 2 and fails with invalidKeyCount.
FinderRequest::DecodedAction FinderRequest::actionFromJSON(const json& value) {
    if (!value.is_object()) return mismatch("action", "a dictionary");
    static constexpr const char* names[] = {"newFile", "cut", "paste", "pasteMerging", "openTerminal"};
    const char* found = nullptr;
    int count = 0;
    for (const char* name : names) {
        if (value.contains(name)) {
            found = name;
            ++count;
        }
    }
    if (count != 1) return error(FinderRequestCodingError::Kind::typeMismatch, invalidKeyCount);
    const std::string name = found;
    const json& payload = value.at(name);
    // The payload must be an object even for pasteMerging and openTerminal, whose contents are
    // then ignored.
    if (!payload.is_object()) return mismatch(name, "a dictionary");
    Action action;
    if (name == "newFile") {
        if (!payload.contains("kindID")) return missing("kindID");
        if (!payload["kindID"].is_string()) return mismatch("kindID", "a string");
        action = NewFile{payload["kindID"].get<std::string>()};
    } else if (name == "cut") {
        if (!payload.contains("paths")) return missing("paths");
        const json& paths = payload["paths"];
        if (!paths.is_array()) return mismatch("paths", "an array");
        Cut cut;
        cut.paths.reserve(paths.size());
        for (const auto& p : paths) {
            // The first element that is not a string fails the whole cut, and the error names the
            // key "paths".
            if (!p.is_string()) return mismatch("paths", "a string");
            cut.paths.push_back(p.get<std::string>());
        }
        action = std::move(cut);
    } else if (name == "paste") {
        if (!payload.contains("intoOpenWindow")) return missing("intoOpenWindow");
        if (!payload["intoOpenWindow"].is_boolean()) return mismatch("intoOpenWindow", "a boolean");
        action = Paste{payload["intoOpenWindow"].get<bool>()};
    } else if (name == "pasteMerging") {
        action = PasteMerging{};
    } else {
        action = OpenTerminal{};
    }
    // Read cut paths face the same checks as written ones: they must be absolute, free of "." and
    // "..", and valid UTF-8.
    if (auto e = checkPaths(action)) return *e;
    return action;
}

FinderRequest::Decoded FinderRequest::fromJSON(const json& value) {
    if (!value.is_object()) return error(FinderRequestCodingError::Kind::typeMismatch, "Expected to decode a dictionary.");
    if (!value.contains("action")) return missing("action");
    auto action = actionFromJSON(value["action"]);
    if (auto* e = std::get_if<FinderRequestCodingError>(&action)) return *e;
    // The zero time is a placeholder; submittedAt is required and overwritten below.
    FinderRequest request{std::move(std::get<Action>(action)), std::nullopt, {}};
    // A null folderPath reads the same as a missing one, so the request gets no folder.
    if (value.contains("folderPath") && !value["folderPath"].is_null()) {
        if (!value["folderPath"].is_string()) return mismatch("folderPath", "a string");
        request.folderPath = value["folderPath"].get<std::string>();
        if (!isAcceptablePath(*request.folderPath)) return badPath("folderPath");
    }
    if (!value.contains("submittedAt")) return missing("submittedAt");
    if (!value["submittedAt"].is_number()) return mismatch("submittedAt", "a number");
    // get<double> also accepts integers, so 787000000 reads as 787000000.0 seconds.
    request.submittedAt = Date{value["submittedAt"].get<double>()};
    // A number too large for a double reads as infinity, which would pass as a
    // request from the future at every drain.
    if (!std::isfinite(request.submittedAt.count()))
        return error(FinderRequestCodingError::Kind::dataCorrupted, "The time is not a finite number.");
    return request;
}

FinderRequest::Decoded FinderRequest::decode(std::string_view text) {
    auto value = parse(text);
    // Any text the library cannot parse, empty text included, fails here as dataCorrupted.
    if (!value) return error(FinderRequestCodingError::Kind::dataCorrupted, "The given data was not valid JSON.");
    return fromJSON(*value);
}

FinderRequest::DecodedAction FinderRequest::decodeAction(std::string_view text) {
    auto value = parse(text);
    // Same parse step as decode, but the top-level value must be the bare action object.
    if (!value) return error(FinderRequestCodingError::Kind::dataCorrupted, "The given data was not valid JSON.");
    return actionFromJSON(*value);
}
