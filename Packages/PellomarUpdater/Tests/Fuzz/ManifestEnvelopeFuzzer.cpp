// Feeds arbitrary bytes to the update decision twice: as the envelope served
// at the manifest address (hostile before its signature verifies), and as a
// payload signed with a key made here (the parser behind the signature).
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PellomarUpdater/Core/Updater.h"

namespace {
// An Ed25519 key pair made at run time, and envelopes that hold the payload and its signature in
// standard padded base64.
struct Signer {
    EVP_PKEY* key = nullptr;
    std::string publicKeyB64;
    Signer() {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        unsigned char raw[32];
        std::size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &length);
        publicKeyB64 = base64(raw, length);
    }
    static std::string base64(const unsigned char* bytes, std::size_t size) {
        // EVP_EncodeBlock writes 4 characters per 3 input bytes, rounded up, plus a NUL. For the
        // 32-byte key the buffer is 4*11+1 = 45. The call returns 44, and the resize cuts the
        // string to that length, which drops the NUL.
        std::string out(4 * ((size + 2) / 3) + 1, '\0');
        out.resize(static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size))));
        return out;
    }
    std::string envelope(const std::uint8_t* payload, std::size_t size) const {
        unsigned char signature[64];
        std::size_t length = sizeof signature;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, signature, &length, payload, size);
        EVP_MD_CTX_free(context);
        // Raw string literals keep the JSON quotes readable. The signature is made over the raw
        // payload bytes, not over their base64.
        return R"({"payload":")" + base64(payload, size) + R"(","signature":")" + base64(signature, length) + R"("})";
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so the key is generated only once per fuzzing process rather than on every input.
    static const Signer signer;
    UpdaterConfig config;
    config.productName = "Pellomar Kit";
    config.allowedHosts = {"updates.example.org"};
    config.publicKeyB64 = signer.publicKeyB64;
    const Updater updater(config);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)updater.decide(bytes, 10, 10, {12, 0, 0});
    // The halved limit leaves room for base64 growth. An input of maxManifestBytes/2 grows to
    // about two thirds of the limit once encoded, and the 88 characters of signature and the JSON
    // wrapper are added on top.
    if (size <= Updater::maxManifestBytes / 2) (void)updater.decide(signer.envelope(data, size), 10, 12, {12, 0, 0});
    return 0;
}
