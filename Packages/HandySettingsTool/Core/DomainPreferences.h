#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "HandySettingsTool/Core/PreferencesStore.h"
#include "PellomarCore/Core/Defaults.h"

// Other programs' preference domains kept as one typed store per domain (a
// JSON suite file each on Linux, where these domains have no equivalent).
// Reading follows the preferences API's rules: a Boolean is a flag, any other
// number is a flag that is on when it is not 0, a text is a text, and a date,
// data, list or dictionary reads as absent. Every change is written through at
// once, so synchronize() has nothing left to do.
class DomainPreferences final : public PreferencesStore {
public:
    // Opens the store of one domain; none when it cannot be opened (the domain's
    // keys then read as absent and writes are dropped).
    using Opener = std::function<std::unique_ptr<Defaults>(const std::string& domain)>;
    explicit DomainPreferences(Opener open) : open_(std::move(open)) {}

    // The file of each domain in `folder`: "<domain>.json"; the global domain's
    // is ".GlobalPreferences.json". A domain name that is not a plain file name
    // (empty, ".", "..", with a "/" or a NUL) has no file.
    static std::optional<std::filesystem::path> fileFor(const std::filesystem::path& folder, const std::string& domain);

    // The conversion of one stored value.
    static std::optional<PreferenceValue> convert(const DefaultsValue& stored);

    std::optional<PreferenceValue> value(const PreferenceKey& key) const override;
    void set(const PreferenceValue& value, const PreferenceKey& key) override;
    void remove(const PreferenceKey& key) override;
    void synchronize(const std::string&) override {}

private:
    Defaults* domain(const std::string& name) const;
    Opener open_;
    mutable std::map<std::string, std::unique_ptr<Defaults>> domains_;
};
