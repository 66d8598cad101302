#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "PellomarCore/Core/DefaultsValue.h"

// The user's key-bindings dictionary, Library/KeyBindings/DefaultKeyBinding.dict
// below the real home folder, into which eight bindings make Home and End move
// to the start and end of the line (and of the document with Control, and
// extend the selection with Shift). The tool never touches a binding the user
// set up: it adds only missing keys, lists the keys it added in the sibling
// "<file>.pellomar-added", removes only those that still hold its own action,
// and copies the user's file once to "<file>.pellomar-backup" before its first
// change (never overwriting that copy).
//
// Threat model: the file is the user's, in any property-list form, maybe
// hand-edited or damaged. A file that does not read as a dictionary, or holds
// what the XML form cannot keep exactly, is never written over. A file that is
// a link is read and replaced at its target, so the link stays. Writes are
// atomic and keep the file's permissions; the list of added keys is written
// before the bindings, so a stop between the two never strands a binding; the
// temporary files of a writer killed mid-write are swept by the next change.
class KeyBindingsFile {
public:
    enum class Failure { unreadable, fileSystem };
    using Result = std::optional<Failure>;  // none: success

    explicit KeyBindingsFile(std::filesystem::path url) : url_(std::move(url)) {}
    // The user's own file below the real home folder.
    static KeyBindingsFile standard();

    // The eight bindings: key (with "$" for Shift and "^" for Control before the
    // key's character, U+F729 Home, U+F72B End) and action.
    static const std::map<std::string, std::string>& bindings();

    const std::filesystem::path& url() const { return url_; }
    std::filesystem::path addedListPath() const;
    std::filesystem::path backupPath() const;

    bool isOn() const;
    Result turnOn() const;
    Result turnOff() const;

    // Removes our own temporary files beside the file, the list and the backup
    // that are older than `age` (left by a writer killed between writing and
    // renaming). turnOn and turnOff do it first, with the settings store's age.
    void sweepTemporaryFiles(std::chrono::seconds age) const;

private:
    // The dictionary, none when there is no file, or a failure.
    std::variant<std::optional<DefaultsValue::Dictionary>, Failure> read() const;
    // Writes the dictionary's XML form (the backup first, once).
    Result write(const std::string& xml) const;
    std::vector<std::string> readAddedList() const;
    std::filesystem::path target() const;

    std::filesystem::path url_;
};
