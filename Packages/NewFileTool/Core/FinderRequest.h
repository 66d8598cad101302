#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "PellomarCore/Core/Clock.h"

// Why a request could not be read from (or written as) its JSON form.
struct FinderRequestCodingError {
    enum class Kind {
        dataCorrupted,  // not JSON at all, or a value that may not be used (a relative path, a non-finite time)
        keyNotFound,    // a required key is missing
        typeMismatch,   // a value has the wrong JSON type, or "action" does not name exactly one case
    };
    Kind kind;
    std::string description;
    // The path that a request cannot carry because its name is not UTF-8 text,
    // shown as text (each invalid byte as U+FFFD), so the user can be told
    // which item it is; none for other errors.
    std::optional<std::string> item = std::nullopt;
};

// What the file-manager extension hands to the program when the user picks a
// context-menu entry that the program carries out: the action, the folder the
// menu was opened on and when the extension built the request. Compared by value.
//
// The JSON form, one object per request file:
//   {"action":{"newFile":{"kindID":"docx"}},"folderPath":"\/home\/ann","submittedAt":787000000.25}
// "action" holds exactly one case name whose value is an object with the case's
// labelled payload ({"cut":{"paths":[...]}}, {"paste":{"intoOpenWindow":true}},
// {"pasteMerging":{}}, {"openTerminal":{}}); "folderPath" is left out when there
// is no folder (null reads the same); "submittedAt" counts seconds since
// 00:00:00 UTC on 1 January 2001. Slashes are written escaped; readers accept both.
//
// Every path a request carries is outside input for the program: reading and
// writing accept only absolute paths without NUL bytes, "." or ".." components,
// of at most PATH_MAX bytes.
struct FinderRequest {
    // Seconds since 00:00:00 UTC on 1 January 2001, the time base of the file form.
    // Kept in that form so that a request read back compares equal to the one written.
    using Date = std::chrono::duration<double>;

    struct NewFile {
        std::string kindID;
        bool operator==(const NewFile&) const = default;
    };
    struct Cut {
        std::vector<std::string> paths;
        bool operator==(const Cut&) const = default;
    };
    struct Paste {
        bool intoOpenWindow = false;
        bool operator==(const Paste&) const = default;
    };
    struct PasteMerging {
        bool operator==(const PasteMerging&) const = default;
    };
    struct OpenTerminal {
        bool operator==(const OpenTerminal&) const = default;
    };
    // What the user chose; the cases in this order: newFile, cut, paste, pasteMerging, openTerminal.
    using Action = std::variant<NewFile, Cut, Paste, PasteMerging, OpenTerminal>;

    Action action;
    std::optional<std::string> folderPath;
    Date submittedAt{};

    bool operator==(const FinderRequest&) const = default;

    // The request's time for a clock reading (callers pass the current time).
    static Date date(Clock::TimePoint time);
    // Whether `path` is one that a request may carry (see above).
    static bool isAcceptablePath(std::string_view path);

    // JSON forms of the record and of the action on their own. Encoding fails for
    // a request that a reader would refuse (a path it does not accept, text that
    // is not UTF-8, a non-finite time).
    using Encoded = std::variant<std::string, FinderRequestCodingError>;
    static Encoded encode(const FinderRequest& request);
    static Encoded encode(const Action& action);
    using Decoded = std::variant<FinderRequest, FinderRequestCodingError>;
    static Decoded decode(std::string_view json);
    using DecodedAction = std::variant<Action, FinderRequestCodingError>;
    static DecodedAction decodeAction(std::string_view json);

    // The same on parsed JSON values, for callers that nest requests in other JSON.
    static std::variant<nlohmann::json, FinderRequestCodingError> toJSON(const FinderRequest& request);
    static std::variant<nlohmann::json, FinderRequestCodingError> toJSON(const Action& action);
    static Decoded fromJSON(const nlohmann::json& value);
    static DecodedAction actionFromJSON(const nlohmann::json& value);
};
