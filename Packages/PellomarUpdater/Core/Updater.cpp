#include "PellomarUpdater/Core/Updater.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <tuple>
#include <vector>

#include "PellomarCore/Core/Base64.h"

namespace {

using json = nlohmann::json;

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value at `key` when it is a JSON string, else empty (the envelope's rule).
std::string stringAt(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An integral JSON number that fits in 64 bits; strings, fractions and floats are refused.
std::optional<std::int64_t> integerAt(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return it->get<std::int64_t>();
    }
    return std::nullopt;
}

bool isHexDigest(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

struct ParsedURL {
    std::string scheme;
    bool hasUserInfo = false;
    std::optional<long> port;  // none when absent; -1 when not a number
    std::string host;
};

// A strict reading of an absolute URL's scheme and authority. Anything that is
// not plainly scheme://[userinfo@]host[:port][/...] yields none.
std::optional<ParsedURL> parseURL(std::string_view url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f || c == '\\') return std::nullopt;
    const auto colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    ParsedURL parsed;
    parsed.scheme = std::string(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        parsed.hasUserInfo = true;
        authority = authority.substr(at + 1);
    }
    if (!authority.empty() && authority.front() == '[') return std::nullopt;  // literal IPv6 addresses are never allowed hosts
    if (auto portAt = authority.find(':'); portAt != std::string_view::npos) {
        const auto portText = authority.substr(portAt + 1);
        authority = authority.substr(0, portAt);
        if (!portText.empty()) {
            long port = -1;
            auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
            if (error != std::errc() || end != portText.data() + portText.size()) port = -1;
            parsed.port = port;
        }
    }
    parsed.host = lowered(std::string(authority));
    return parsed;
}

// Every rule of the addresses the updater may load that `url` breaks, read
// by parseURL; none when the updater may load it.
std::vector<std::string> brokenRules(const std::set<std::string>& allowedHosts, std::string_view url) {
    const auto parsed = parseURL(url);
    if (!parsed) {
        if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c >= 0x7f || c == '\\'; }))
            return {"holds a space, a backslash or a character outside ASCII"};
        const auto colon = url.find("://");
        if (colon == std::string_view::npos || colon == 0) return {"has no scheme"};
        return {"names its host by an IPv6 address"};
    }
    std::vector<std::string> broken;
    if (parsed->scheme != "https") broken.emplace_back("is not https");
    if (parsed->hasUserInfo) broken.emplace_back("holds a user name or password");
    if (parsed->port && *parsed->port != 443) broken.emplace_back("is not on port 443");
    if (parsed->host.empty() || allowedHosts.count(parsed->host) == 0) broken.emplace_back("is not on an allowed host");
    return broken;
}

bool isAllowedAddress(const std::set<std::string>& allowedHosts, std::string_view url) {
    return brokenRules(allowedHosts, url).empty();
}

// Where a user name or password would start in `url`: after its scheme's
// "://", after the "//" of an address without a scheme, else at the start.
std::size_t userInfoStart(std::string_view url) {
    const auto colon = url.find("://");
    const auto isSchemeCharacter = [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; };
    if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url.front())) &&
        std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeCharacter))
        return colon + 3;
    return url.starts_with("//") ? 2 : 0;
}

// Whether an authority without "@" reads as a host with at most a port of
// digits after its ":" (a literal IPv6 address's colons are inside its brackets).
bool isHostAndPort(std::string_view authority) {
    const auto colon = authority.find(':', authority.starts_with('[') ? authority.find(']') : 0);
    if (colon == std::string_view::npos) return true;
    const auto port = authority.substr(colon + 1);
    return !port.empty() && std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::optional<Updater::Bytes> decodeEnvelopeBase64(std::string_view text) {
    std::string standard(text);
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    while (standard.size() % 4 != 0) standard.push_back('=');
    return Base64::decode(standard);
}

std::optional<Updater::Bytes> verifiedEnvelope(std::string_view envelope, const std::string& publicKeyB64, std::size_t maxBytes) {
    if (publicKeyB64.empty() || envelope.size() > maxBytes) return std::nullopt;
    const auto key = Base64::decode(publicKeyB64);
    if (!key || key->size() != 32) return std::nullopt;
    const json document = json::parse(envelope, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    auto payload = decodeEnvelopeBase64(stringAt(document, "payload"));
    if (!payload) return std::nullopt;
    const auto signature = decodeEnvelopeBase64(stringAt(document, "signature"));
    if (!signature || !verifyEd25519(*key, *payload, *signature)) return std::nullopt;
    return payload;
}

std::optional<Updater::Bytes> Updater::verifiedPayload(std::string_view envelope) const {
    return verifiedEnvelope(envelope, config_.publicKeyB64, maxManifestBytes);
}

bool Updater::isAllowed(const std::optional<std::string>& url) const {
    return url && isAllowedAddress(config_.allowedHosts, *url);
}

std::string Updater::addressForLog(std::string_view url) {
    // By the rules of addresses a user name and password end at the last "@"
    // of the authority, which ends at the first "/", "?" or "#": an "@" after
    // it is the path's ("/kit@2/manifest.json") and is shown.
    const std::size_t start = userInfoStart(url);
    const std::string_view rest = url.substr(start);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::size_t at = authority.rfind('@');
    // A careless address leaves a password's "/", "?" or "#" unescaped, and the
    // authority then ends inside the password ("ann:s3" of
    // "https://ann:s3/cret@host/"). Such an authority is no host and port, so
    // there all up to the last "@" of the address goes, and no piece of the
    // password is shown.
    if (at == std::string_view::npos && !isHostAndPort(authority)) at = rest.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, start)) + std::string(rest.substr(at + 1));
}

std::string Updater::refusalForLog(std::string_view url, const std::set<std::string>& allowedHosts) {
    const std::string shown = addressForLog(url);
    std::vector<std::string> broken = brokenRules(allowedHosts, shown);
    if (shown != url) broken.insert(broken.begin(), "holds a user name or password");
    std::string reason;
    for (std::size_t i = 0; i < broken.size(); ++i) reason += (i == 0 ? "" : i + 1 == broken.size() ? " and " : ", ") + broken[i];
    return reason;
}

bool UpdaterConfig::isConfigured() const {
    return !publicKeyB64.empty() && isAllowedAddress(allowedHosts, manifestURL);
}

bool UpdaterConfig::hasRefusedManifestAddress() const {
    return !publicKeyB64.empty() && !isAllowedAddress(allowedHosts, manifestURL);
}

Updater::SystemVersion Updater::systemVersion(std::string_view text) {
    int pieces[3] = {0, 0, 0};
    int index = 0;
    std::size_t start = 0;
    while (start <= text.size() && index < 3) {
        const auto end = std::min(text.find('.', start), text.size());
        const auto piece = text.substr(start, end - start);
        if (!piece.empty()) {
            int value = 0;
            auto [stop, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            pieces[index++] = (error == std::errc() && stop == piece.data() + piece.size()) ? value : 0;
        }
        start = end + 1;
    }
    return {pieces[0], pieces[1], pieces[2]};
}

bool Updater::supports(std::string_view version, SystemVersion os) {
    const auto wanted = systemVersion(version);
    return std::tie(os.major, os.minor, os.patch) >= std::tie(wanted.major, wanted.minor, wanted.patch);
}

Updater::Decision Updater::decide(std::string_view envelope, std::int64_t currentBuild, std::int64_t highestSeenBuild,
                                  SystemVersion osVersion) const {
    const auto payload = verifiedPayload(envelope);
    if (!payload) return Rejected{"manifest signature did not validate"};
    const json manifest = json::parse(payload->begin(), payload->end(), nullptr, false);
    if (!manifest.is_object()) return Rejected{"manifest is not JSON"};
    if (auto product = manifest.find("product");
        product == manifest.end() || !product->is_string() || product->get<std::string>() != config_.bundleID)
        return Rejected{"manifest is for another product"};
    const auto build = integerAt(manifest, "build");
    if (!build || *build < 1) return Rejected{"manifest has no build number"};
    if (*build <= currentBuild) return UpToDate{};
    if (*build < highestSeenBuild)
        return Rejected{"manifest is older than one already seen (" + std::to_string(*build) + " < " +
                        std::to_string(highestSeenBuild) + ")"};

    Release release;
    release.build = *build;
    release.version = stringAt(manifest, "version");
    release.sha256 = lowered(stringAt(manifest, "sha256"));
    const auto size = integerAt(manifest, "size");
    const auto url = manifest.find("url");
    if (release.version.empty() || !isHexDigest(release.sha256) || !size || *size < 1 || *size > maxDownloadBytes ||
        url == manifest.end() || !url->is_string() || !parseURL(url->get<std::string>()))
        return Rejected{"manifest is missing or malformed fields"};
    release.size = *size;
    release.url = url->get<std::string>();
    if (!isAllowed(release.url)) return Rejected{"download URL is not an allowed host"};

    // Linux has no single system version that every release can be measured
    // against, so an absent minimum means no requirement rather than a default.
    release.minimumSystemVersion = stringAt(manifest, "minimumSystemVersion");
    if (!supports(release.minimumSystemVersion, osVersion))
        return Rejected{"needs system version " + release.minimumSystemVersion};

    if (auto notes = manifest.find("notes"); notes != manifest.end() && notes->is_object()) {
        for (const auto& [code, text] : notes->items()) {
            if (!text.is_string()) {
                release.notes.clear();
                break;
            }
            release.notes[code] = text.get<std::string>();
        }
    }
    return release;
}

std::string Updater::Release::localizedNotes(const std::vector<std::string>& preferredLanguages) const {
    const std::string code = preferredLanguages.empty() ? "en" : lowered(preferredLanguages.front().substr(0, 2));
    if (auto it = notes.find(code); it != notes.end()) return it->second;
    if (auto it = notes.find("en"); it != notes.end()) return it->second;
    return {};
}
