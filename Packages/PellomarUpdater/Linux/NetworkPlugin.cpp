// The network plug-in (lib/libpellomar-kit-network.so): the updater's HTTPS
// transport over Qt Network, made on the program's first transfer.
#include <QSslCertificate>
#include <type_traits>

#include "PellomarUpdater/Linux/LoadedHttpTransport.h"
#include "PellomarUpdater/Linux/QtHttpTransport.h"

PELLOMAR_PLUGIN_EXPORT HttpTransport* pellomar_make_http_transport(const char* authorityFile) {
    QList<QSslCertificate> authorities;
    if (authorityFile && *authorityFile) authorities = QSslCertificate::fromPath(QString::fromUtf8(authorityFile), QSsl::Pem);
    return new QtHttpTransport(std::move(authorities));
}
static_assert(std::is_same_v<decltype(pellomar_make_http_transport), MakeHttpTransport>);
