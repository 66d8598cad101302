// The program's own definitions of the updater's two cryptographic functions
// (OpenSSL's are in Core/OpenSslCrypto.cpp): they call the network plug-in,
// loaded at the first check of a signature or a digest, so that libcrypto is
// not loaded while the program starts. Only the program is built with this
// file (App/CMakeLists.txt), and it then links no OpenSSL at all. Without the
// plug-in nothing verifies: a signature is refused and a digest is unknown.
#include "PellomarCore/Linux/Plugin.h"
#include "PellomarUpdater/Core/FileDigest.h"
#include "PellomarUpdater/Core/Updater.h"
#include "PellomarUpdater/Linux/NetworkPlugin.h"

namespace {
struct Entries {
    NetworkPlugin::VerifyEd25519* verify = nullptr;
    NetworkPlugin::Sha256* sha256 = nullptr;
};

// Looked up once, by whichever thread asks first (digests are taken on workers).
const Entries& entries() {
    static const Entries found = [] {
        static Plugin plugin(NetworkPlugin::file);
        return Entries{plugin.function<NetworkPlugin::VerifyEd25519>(NetworkPlugin::verifyEd25519),
                       plugin.function<NetworkPlugin::Sha256>(NetworkPlugin::sha256)};
    }();
    return found;
}
}  // namespace

bool verifyEd25519(const Updater::Bytes& publicKey, const Updater::Bytes& message, const Updater::Bytes& signature) {
    const auto verify = entries().verify;
    return verify && verify(publicKey, message, signature);
}

std::optional<std::string> FileDigest::sha256(int fd) {
    const auto sha256 = entries().sha256;
    std::string digest;
    if (!sha256 || !sha256(fd, digest)) return std::nullopt;
    return digest;
}
