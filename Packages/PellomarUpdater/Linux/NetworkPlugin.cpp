// The network plug-in: the updater's HTTPS transport over Qt Network and its
// cryptography over OpenSSL, made and called on the program's first use.
#include "PellomarUpdater/Linux/NetworkPlugin.h"

#include <QSslCertificate>
#include <type_traits>

#include "PellomarUpdater/Core/FileDigest.h"
#include "PellomarUpdater/Linux/QtHttpTransport.h"

// Makes a Qt transport that trusts the system's authorities plus any PEM certificates read from
// the named file.
PELLOMAR_PLUGIN_EXPORT HttpTransport* pellomar_make_http_transport(const char* authorityFile) {
    QList<QSslCertificate> authorities;
    // A null or empty path leaves the list empty, so only the system store is trusted.
    if (authorityFile && *authorityFile) authorities = QSslCertificate::fromPath(QString::fromUtf8(authorityFile), QSsl::Pem);
    return new QtHttpTransport(std::move(authorities));
}

PELLOMAR_PLUGIN_EXPORT bool pellomar_verify_ed25519(const Updater::Bytes& publicKey, const Updater::Bytes& message,
                                                    const Updater::Bytes& signature) {
    return verifyEd25519(publicKey, message, signature);
}

// Hands back the digest through an out parameter and a bool, with no std::optional; on failure
// `digest` is left as it was.
PELLOMAR_PLUGIN_EXPORT bool pellomar_sha256(int fd, std::string& digest) {
    auto text = FileDigest::sha256(fd);
    if (!text) return false;
    digest = std::move(*text);
    return true;
}

// The loader casts looked-up symbols to these types, so a signature that drifts from them fails
// the build here instead of at a call.
static_assert(std::is_same_v<decltype(pellomar_make_http_transport), NetworkPlugin::MakeHttpTransport>);
static_assert(std::is_same_v<decltype(pellomar_verify_ed25519), NetworkPlugin::VerifyEd25519>);
static_assert(std::is_same_v<decltype(pellomar_sha256), NetworkPlugin::Sha256>);
