#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "PellomarUpdater/Core/UpdaterConfig.h"

// The pure half of the self-updater: verifying the signed manifest and
// deciding whether it offers an update. Touches no network, file or setting.
//
// The envelope served at the manifest address is a JSON object
//   {"payload": "<base64url>", "signature": "<base64url>"}
// of at most maxManifestBytes bytes. The signature is a pure Ed25519 signature
// (no pre-hash, no context) over exactly the decoded payload bytes - not over
// the base64 text and not over the envelope. Both strings may be base64url
// with or without padding, or standard base64; nothing else (no blanks, no line
// breaks) is accepted.
//
// Threat model: the manifest comes from the network and is hostile until its
// signature verifies under the configured public key; only then is the payload
// parsed. With no key nothing verifies. The envelope is size-capped before it
// is parsed. A release's download address must be https on an allowed host.
// A validly signed but older manifest than one already seen is refused, so an
// attacker cannot roll the offer back; a signed manifest never expires, so
// whoever controls an allowed host can keep serving the newest one.
class Updater {
public:
    static constexpr std::size_t maxManifestBytes = 65'536;
    static constexpr std::int64_t maxDownloadBytes = 209'715'200;

    using Bytes = std::vector<std::uint8_t>;

    struct SystemVersion {
        int major = 0;
        int minor = 0;
        int patch = 0;
    };

    struct Release {
        std::string version;
        std::int64_t build = 0;
        std::string url;
        std::string sha256;  // 64 lower-case hexadecimal digits
        std::int64_t size = 0;
        std::string minimumSystemVersion;
        std::map<std::string, std::string> notes;  // language code -> text

        bool operator==(const Release&) const = default;
        // The notes in the first of the user's preferred languages (as tags such
        // as "nl-BE"), else in English, else empty.
        std::string localizedNotes(const std::vector<std::string>& preferredLanguages) const;
    };

    struct UpToDate {
        bool operator==(const UpToDate&) const = default;
    };
    struct Rejected {
        std::string reason;  // for the log, never shown to the user
        bool operator==(const Rejected&) const = default;
    };
    using Decision = std::variant<Release, Rejected, UpToDate>;

    explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}
    const UpdaterConfig& config() const { return config_; }

    // `highestSeenBuild` is at least `currentBuild` (the caller's duty).
    Decision decide(std::string_view envelope, std::int64_t currentBuild, std::int64_t highestSeenBuild,
                    SystemVersion osVersion) const;
    // The payload bytes when the envelope's signature verifies under the configured key.
    std::optional<Bytes> verifiedPayload(std::string_view envelope) const;
    // Whether the updater may load `url`: https, no user or password, port absent
    // or 443, and a host (lower-cased) in the allowed list.
    bool isAllowed(const std::optional<std::string>& url) const;
    // The address as the log may show it: without a user name or password,
    // also where the address has no scheme or an unescaped "/" of the
    // password ends its host early; an "@" in the path is kept.
    static std::string addressForLog(std::string_view url);
    // Why the updater may not load `url`, said of the address as addressForLog
    // shows it: that a user name or password was left out, and every rule the
    // rest breaks ("is not https and holds a user name or password"). For an
    // address that isAllowed refuses.
    static std::string refusalForLog(std::string_view url, const std::set<std::string>& allowedHosts);

    // A dotted version read as (major, minor, patch): empty pieces are dropped,
    // a piece that is not a number counts as 0, missing ones as 0, extra ones are ignored.
    static SystemVersion systemVersion(std::string_view text);
    // Whether `os` is at least the dotted `version` ("15.1" means 15.1.0).
    static bool supports(std::string_view version, SystemVersion os);

private:
    UpdaterConfig config_;
};

// Decoding of the envelope's strings: base64url or standard base64, padding optional, strict otherwise.
std::optional<Updater::Bytes> decodeEnvelopeBase64(std::string_view text);
// The payload of a signed envelope of at most `maxBytes` when its signature
// verifies under the base64 public key `publicKeyB64` (an empty key verifies nothing).
std::optional<Updater::Bytes> verifiedEnvelope(std::string_view envelope, const std::string& publicKeyB64, std::size_t maxBytes);
// Pure Ed25519 verification of `signature` (64 bytes) over `message` under a raw 32-byte public key.
bool verifyEd25519(const Updater::Bytes& publicKey, const Updater::Bytes& message, const Updater::Bytes& signature);
