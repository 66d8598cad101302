#pragma once
#include <string>

#include "PellomarUpdater/Core/HttpTransport.h"
#include "PellomarUpdater/Core/Updater.h"

// The network plug-in (lib/libpellomar-kit-network.so) holds what only
// updating needs: the HTTPS transport over Qt Network and the cryptography
// over OpenSSL. The program loads it on first use (LoadedHttpTransport,
// LoadedCrypto.cpp); these are its entry points.
namespace NetworkPlugin {
inline constexpr const char* file = "libpellomar-kit-network.so";

// A new transport trusting the system's authorities and those of `authorityFile` (may be empty).
using MakeHttpTransport = HttpTransport*(const char* authorityFile);
inline constexpr const char* makeHttpTransport = "pellomar_make_http_transport";
// verifyEd25519()
using VerifyEd25519 = bool(const Updater::Bytes& publicKey, const Updater::Bytes& message, const Updater::Bytes& signature);
inline constexpr const char* verifyEd25519 = "pellomar_verify_ed25519";
// FileDigest::sha256(fd): false on a read error.
using Sha256 = bool(int fd, std::string& digest);
inline constexpr const char* sha256 = "pellomar_sha256";
}  // namespace NetworkPlugin
