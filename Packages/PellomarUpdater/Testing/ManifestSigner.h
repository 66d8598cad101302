#pragma once
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "PellomarCore/Core/Base64.h"

// A throw-away Ed25519 key pair made at run time, and envelopes signed with it,
// for tests of the updater. No private key is ever kept in the tree.
class ManifestSigner {
public:
    ManifestSigner() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                            &EVP_PKEY_CTX_free);
        EVP_PKEY* made = nullptr;
        if (context && EVP_PKEY_keygen_init(context.get()) == 1) EVP_PKEY_keygen(context.get(), &made);
        key_.reset(made);
    }

    // Standard base64 of the 32 raw public key bytes, as the configuration holds it.
    std::string publicKeyB64() const {
        std::vector<std::uint8_t> raw(32);
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length);
        return Base64::encode(raw);
    }

    std::vector<std::uint8_t> sign(const std::string& message) const {
        std::vector<std::uint8_t> signature(64);
        std::size_t length = signature.size();
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
        return signature;
    }

    // base64url without padding, as the maker publishes it.
    static std::string base64url(const std::vector<std::uint8_t>& bytes) {
        std::string text = Base64::encode(bytes);
        for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
        while (!text.empty() && text.back() == '=') text.pop_back();
        return text;
    }
    static std::string base64url(const std::string& text) {
        return base64url(std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    // The envelope around `payload`, signed over its bytes.
    std::string envelope(const std::string& payload) const {
        return "{\"payload\":\"" + base64url(payload) + "\",\"signature\":\"" + base64url(sign(payload)) + "\"}";
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};
