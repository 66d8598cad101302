/*
 * Unit tests for the update decision: the signed-envelope check, the order of the manifest rules,
 * the size cap, key handling, filtering of download addresses, comparison of system versions and
 * choice of release notes. Most tests build a Fixture whose ManifestSigner supplies both the key
 * the Updater trusts and the envelopes it judges, so a valid signature is the starting point and
 * each case breaks one thing. The table tests loop over Case structs and tag each failure with the
 * case name, and reasonOf folds a Decision into one string that can be compared.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PellomarCore/Core/Base64.h"
#include "PellomarUpdater/Core/Updater.h"
#include "PellomarUpdater/Testing/ManifestSigner.h"

namespace {

using json = nlohmann::json;

// Turns each pair of hex digits into one byte, so "0a1f" gives 0x0a and 0x1f; a trailing odd
// character is dropped.
std::vector<std::uint8_t> hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Only the key varies, so a test can pass a signer's key, an empty key or a malformed one; the
// bare host and its www form back the host tests.
UpdaterConfig configWith(std::string key) {
    return {"Pellomar Kit",
            "org.pellomar.Kit",
            "Pellomar Kit",
            "https://pellomar.example/pellomarkit/updates.json",
            {"pellomar.example", "www.pellomar.example"},
            std::move(key),
            "PELLOMAR01"};
}

// Passes every rule against current and highest build 120: build 121 is newer, the digest is 64
// hex characters, size 1000 is above zero and under the ceiling, and the URL is https on an
// allowed host.
json goodPayload(std::int64_t build = 121) {
    return {{"product", "org.pellomar.Kit"},  {"build", build}, {"version", "1.2"},
            {"sha256", std::string(64, 'a')}, {"size", 1000},   {"url", "https://pellomar.example/pellomarkit/kit-121.tar"}};
}

struct Fixture {
    ManifestSigner signer;
    // Members are initialized in declaration order, so signer exists when its public key is read
    // here.
    Updater updater{configWith(signer.publicKeyB64())};
    // Signs the payload with the fixture's own key, so only the payload's content can make a
    // decision fail; the defaults are build 120 as both current and highest, on system 12.0.0.
    Updater::Decision decide(const json& payload, std::int64_t current = 120, std::int64_t highest = 120,
                             Updater::SystemVersion os = {12, 0, 0}) {
        return updater.decide(signer.envelope(payload.dump()), current, highest, os);
    }
};

// Rejected gives its reason, UpToDate gives "up to date", and a Release gives "update", so each
// table compares one string.
std::string reasonOf(const Updater::Decision& decision) {
    if (auto* rejected = std::get_if<Updater::Rejected>(&decision)) return rejected->reason;
    if (std::holds_alternative<Updater::UpToDate>(decision)) return "up to date";
    return "update";
}

TEST(Ed25519, TheFirstTestVectorOfTheStandardVerifies) {
    const auto key = hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    auto signature =
        hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe2465"
            "5141438e7a100b");
    // An empty message verifies with this key and signature; flipping one bit of the signature, or
    // cutting the key to 31 bytes, must fail.
    EXPECT_TRUE(verifyEd25519(key, {}, signature));
    signature[0] ^= 1;
    EXPECT_FALSE(verifyEd25519(key, {}, signature));
    EXPECT_FALSE(verifyEd25519(std::vector<std::uint8_t>(key.begin(), key.end() - 1), {}, signature)) << "31-byte key";
}

TEST(Updater, ASignedManifestForANewerBuildIsOfferedWithEveryField) {
    Fixture f;
    auto payload = goodPayload();
    // The digest is given in upper case and expected back in lower case, as the 64 'c' in the
    // expected Release show.
    payload["sha256"] = std::string(64, 'C');
    payload["minimumSystemVersion"] = "12";
    payload["notes"] = {{"en", "Fixes"}, {"nl", "Reparaties"}};
    const auto decision = f.decide(payload);
    // ASSERT and not EXPECT, because std::get below would throw on any other alternative; on
    // failure the message shows the reason.
    ASSERT_TRUE(std::holds_alternative<Updater::Release>(decision)) << reasonOf(decision);
    const Updater::Release expected{"1.2",
                                    121,
                                    "https://pellomar.example/pellomarkit/kit-121.tar",
                                    std::string(64, 'c'),
                                    1000,
                                    "12",
                                    {{"en", "Fixes"}, {"nl", "Reparaties"}}};
    EXPECT_EQ(std::get<Updater::Release>(decision), expected);
}

TEST(Updater, TheRulesApplyInOrderAndTheFirstBrokenOneIsTheReason) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::int64_t highest;
        std::string reason;
    };
    // The expected reason is the first rule the payload breaks: in the first case build 3 would be
    // up to date, but the product check comes first and gives the reason.
    const std::vector<Case> cases = {
        {"other product even when old",
         [](json& p) {
             p["product"] = "org.other";
             p["build"] = 3;
         },
         120, "manifest is for another product"},
        {"product not a string", [](json& p) { p["product"] = 1; }, 120, "manifest is for another product"},
        {"build 0", [](json& p) { p["build"] = 0; }, 120, "manifest has no build number"},
        {"build missing", [](json& p) { p.erase("build"); }, 120, "manifest has no build number"},
        {"build as text", [](json& p) { p["build"] = "121"; }, 120, "manifest has no build number"},
        {"build fractional", [](json& p) { p["build"] = 121.5; }, 120, "manifest has no build number"},
        {"build beyond 64 bits", [](json& p) { p["build"] = std::numeric_limits<std::uint64_t>::max(); }, 120,
         "manifest has no build number"},
        {"same build", [](json& p) { p["build"] = 120; }, 120, "up to date"},
        {"older build with broken digest",
         [](json& p) {
             // With build 119, below the current 120, the result is "up to date" before the broken
             // digest is ever reported.
             p["build"] = 119;
             p["sha256"] = "x";
         },
         120, "up to date"},
        {"older than seen", [](json& p) { p["build"] = 125; }, 130, "manifest is older than one already seen (125 < 130)"},
        {"equal to seen", [](json& p) { p["build"] = 130; }, 130, "update"},
        {"digest 63", [](json& p) { p["sha256"] = std::string(63, 'a'); }, 120, "manifest is missing or malformed fields"},
        {"digest 65", [](json& p) { p["sha256"] = std::string(65, 'a'); }, 120, "manifest is missing or malformed fields"},
        {"digest g", [](json& p) { p["sha256"] = std::string(63, 'a') + "g"; }, 120, "manifest is missing or malformed fields"},
        {"empty version", [](json& p) { p["version"] = ""; }, 120, "manifest is missing or malformed fields"},
        {"size 0", [](json& p) { p["size"] = 0; }, 120, "manifest is missing or malformed fields"},
        {"size at ceiling", [](json& p) { p["size"] = 209715200; }, 120, "update"},
        {"size over ceiling", [](json& p) { p["size"] = 209715201; }, 120, "manifest is missing or malformed fields"},
        {"url missing", [](json& p) { p.erase("url"); }, 120, "manifest is missing or malformed fields"},
        {"url http", [](json& p) { p["url"] = "http://pellomar.example/k.tar"; }, 120, "download URL is not an allowed host"},
        {"url foreign", [](json& p) { p["url"] = "https://evil.example/k.tar"; }, 120, "download URL is not an allowed host"},
        {"minimum unmet", [](json& p) { p["minimumSystemVersion"] = "12.1.2"; }, 120, "needs system version 12.1.2"},
        {"minimum met", [](json& p) { p["minimumSystemVersion"] = "12.x"; }, 120, "update"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh Fixture, so no case sees another's signer or state.
        Fixture f;
        auto payload = goodPayload();
        c.change(payload);
        EXPECT_EQ(reasonOf(f.decide(payload, 120, c.highest, {12, 1, 1})), c.reason) << c.name;
    }
}

TEST(Updater, OnlyAnEnvelopeSignedOverThePayloadBytesWithTheConfiguredKeyVerifies) {
    Fixture f;
    const std::string payload = goodPayload().dump();
    const std::string good = ManifestSigner::base64url(payload);
    const std::string signature = ManifestSigner::base64url(f.signer.sign(payload));
    // Builds the envelope by hand, with an extra field, so each case can vary how one part is
    // encoded; the extra field does not stop a valid envelope from verifying.
    auto envelope = [](const std::string& p, const std::string& s) {
        return "{\"payload\":\"" + p + "\",\"signature\":\"" + s + "\",\"extra\":1}";
    };
    const std::vector<unsigned char> raw(payload.begin(), payload.end());
    std::string tampered = payload;
    // Changes one byte of the signed JSON text after signing, so the signature no longer covers
    // it.
    tampered[tampered.find("1.2")] = '9';
    struct Case {
        const char* name;
        std::string envelope;
        bool verifies;
    };
    const std::vector<Case> cases = {
        {"base64url without padding", envelope(good, signature), true},
        {"standard base64", envelope(Base64::encode({raw.begin(), raw.end()}), Base64::encode(f.signer.sign(payload))), true},
        {"line break in base64", envelope(good.substr(0, 8) + "\\n" + good.substr(8), signature), false},
        {"tampered payload", envelope(ManifestSigner::base64url(tampered), signature), false},
        {"signed over the base64 text", envelope(good, ManifestSigner::base64url(f.signer.sign(good))), false},
        {"signature missing", "{\"payload\":\"" + good + "\"}", false},
        {"signature not a string", "{\"payload\":\"" + good + "\",\"signature\":5}", false},
        {"not JSON", "payload=" + good, false},
        {"JSON array", "[\"" + good + "\"]", false},
        {"signed by another key", ManifestSigner().envelope(payload), false},
    };
    // Only has_value is checked here; what the verified payload holds is covered by the decide
    // tests.
    for (const auto& c : cases) EXPECT_EQ(f.updater.verifiedPayload(c.envelope).has_value(), c.verifies) << c.name;
    // The last case, signed by another key, passed through decide shows that a bad signature is
    // reported with its own reason.
    EXPECT_EQ(reasonOf(f.updater.decide(cases.back().envelope, 120, 120, {12, 0, 0})), "manifest signature did not validate");
}

TEST(Updater, TheEnvelopeIsCappedAt64KiBEvenWhenValid) {
    Fixture f;
    const std::string envelope = f.signer.envelope(goodPayload().dump());
    // Pads the valid envelope with spaces before its closing brace up to exactly maxManifestBytes;
    // whitespace is valid JSON, so one more byte fails only on size.
    const std::string exact =
        envelope.substr(0, envelope.size() - 1) + std::string(Updater::maxManifestBytes - envelope.size(), ' ') + "}";
    ASSERT_EQ(exact.size(), Updater::maxManifestBytes);
    EXPECT_TRUE(f.updater.verifiedPayload(exact));
    EXPECT_FALSE(f.updater.verifiedPayload(exact + " "));
}

TEST(Updater, WithoutAUsableKeyNothingVerifies) {
    ManifestSigner signer;
    const std::string envelope = signer.envelope(goodPayload().dump());
    const auto key = Base64::decode(signer.publicKeyB64()).value();
    // An empty key, a key one byte short, and text that is not base64: each must fail even on a
    // correctly signed envelope.
    for (const std::string& configured :
         {std::string(), Base64::encode({key.begin(), key.end() - 1}), std::string("not base64!")})
        EXPECT_FALSE(Updater(configWith(configured)).verifiedPayload(envelope)) << configured;
}

TEST(Updater, OnlyHttpsAddressesOnAllowedHostsAreAllowed) {
    const Updater updater(configWith("k"));
    // The host may be in any case, but the scheme must be lower-case https; only port 443 or an
    // empty port passes; user info, a trailing dot, a host that only contains an allowed name, a
    // backslash, a missing host or scheme, and no URL at all are refused.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"https://pellomar.example/a.tar", true},
        {"https://WWW.Pellomar.Example/a.tar", true},
        {"https://pellomar.example:443/a.tar", true},
        {"https://pellomar.example:/a.tar", true},
        {"https://pellomar.example", true},
        {std::nullopt, false},
        {"http://pellomar.example/a.tar", false},
        {"HTTPS://pellomar.example/a.tar", false},
        {"https://user@pellomar.example/a.tar", false},
        {"https://user:pw@pellomar.example/a.tar", false},
        {"https://evil.example@pellomar.example/a.tar", false},
        {"https://pellomar.example@evil.example/a.tar", false},
        {"https://pellomar.example:8443/a.tar", false},
        {"https://pellomar.example:x/a.tar", false},
        {"https://pellomar.example./a.tar", false},
        {"https://evil.example/pellomar.example", false},
        {"https://pellomar.example.evil.example/", false},
        {"https://pellomar.example\\@evil.example/", false},
        {"https:///a.tar", false},
        {"pellomar.example/a.tar", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(updater.isAllowed(url), allowed) << url.value_or("(none)");
}

TEST(Updater, SystemVersionsCompareByMajorMinorAndPatch) {
    const std::vector<std::tuple<std::string, Updater::SystemVersion, bool>> cases = {
        {"14", {14, 0, 0}, true},     {"14.0.0", {14, 0, 0}, true}, {"15.1.2", {15, 1, 1}, false},
        {"15.1.2", {16, 0, 0}, true}, {"14.x", {14, 0, 0}, true},   {"", {0, 0, 0}, true},
        {"1..2", {1, 2, 0}, true},    {"1.2.3.9", {1, 2, 3}, true}, {"12.1", {12, 0, 9}, false},
    };
    for (const auto& [version, os, supported] : cases) EXPECT_EQ(Updater::supports(version, os), supported) << version;
}

TEST(Updater, NotesFollowTheUsersLanguageThenEnglish) {
    Updater::Release release;
    release.notes = {{"en", "Fixes"}, {"nl", "Reparaties"}};
    // "nl-BE" finds the "nl" notes; with no match, or no preferences at all, English is used; with
    // neither a match nor English, the result is empty.
    EXPECT_EQ(release.localizedNotes({"nl-BE", "en"}), "Reparaties");
    EXPECT_EQ(release.localizedNotes({"de-DE"}), "Fixes");
    EXPECT_EQ(release.localizedNotes({}), "Fixes");
    release.notes = {{"fr", "Corrections"}};
    EXPECT_EQ(release.localizedNotes({"de-DE"}), "");

    Fixture f;
    auto payload = goodPayload();
    // One value that is not a string empties the whole notes map, while the release itself is
    // still offered.
    payload["notes"] = {{"en", "Fixes"}, {"nl", 3}};
    const auto decision = f.decide(payload);
    ASSERT_TRUE(std::holds_alternative<Updater::Release>(decision));
    EXPECT_TRUE(std::get<Updater::Release>(decision).notes.empty()) << "one bad value empties the notes, no partial map";
}

}  // namespace
