#pragma once
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// One preference of another program: its domain (a program's identifier, or
// "NSGlobalDomain" for the settings every program shares) and its key.
struct PreferenceKey {
    static constexpr const char* globalDomain = "NSGlobalDomain";

    std::string domain;
    std::string key;

    bool operator==(const PreferenceKey&) const = default;
    auto operator<=>(const PreferenceKey&) const = default;
};

struct PreferenceKeyHash {
    std::size_t operator()(const PreferenceKey& k) const {
        const std::size_t a = std::hash<std::string>{}(k.domain);
        return a ^ (std::hash<std::string>{}(k.key) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};

// The value of one preference: a flag or a text. A flag never equals a text.
class PreferenceValue {
public:
    static PreferenceValue flag(bool value) { return PreferenceValue(value); }
    static PreferenceValue text(std::string value) { return PreferenceValue(std::move(value)); }

    const bool* asBool() const { return std::get_if<bool>(&v_); }
    const std::string* asString() const { return std::get_if<std::string>(&v_); }

    bool operator==(const PreferenceValue&) const = default;

private:
    explicit PreferenceValue(bool v) : v_(v) {}
    explicit PreferenceValue(std::string v) : v_(std::move(v)) {}
    std::variant<bool, std::string> v_;
};

// One entry of the curated list: the writes that turn it on and its texts.
struct HandySetting {
    struct Write {
        PreferenceKey key;
        PreferenceValue value;
    };

    std::string id;
    std::string title;
    std::string explanation;
    std::vector<Write> writes;
    bool suggested = false;
    bool restartsFinder = false;
    std::string manualStep;
    // How this desktop behaves already: shown on and not switchable, with no
    // writes (so it counts as on and nothing of it is written or restored).
    bool alreadySo = false;

    // The catalogue of eight entries in display order, made anew on each call,
    // with its texts in the current language and the user's real home folder.
    static std::vector<HandySetting> all();
    // The same, with texts through `localized` and the home folder given.
    static std::vector<HandySetting> all(const std::string& homeFolder, const std::function<std::string(const char*)>& localized);
};

namespace HomeFolder {
// The home folder of the process's real user in the user database; the one
// the environment names only when the database has no entry.
std::string real();
// The folder's file URL as a directory: "file://", the percent-encoded path
// (unreserved characters, sub-delimiters, ":", "@" and "/" kept) and one
// trailing "/".
std::string fileURL(const std::string& absolutePath);
}  // namespace HomeFolder
