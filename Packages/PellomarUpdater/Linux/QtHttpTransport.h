#pragma once
#include <QList>
#include <QObject>
#include <QSslCertificate>

#include "PellomarUpdater/Core/HttpTransport.h"

// HTTPS GETs over Qt Network on the calling thread's event loop. Each transfer
// has its own access manager (no disk cache, cookies neither sent nor kept,
// no answers to authentication requests), full certificate verification
// against the system's store, redirects only where the guard allows (at most
// ten), and is aborted as soon as the announced length or the received body
// exceeds the guard's limit, or nothing arrives within the request's time-out.
// A download runs its own event loop on the calling worker thread. The
// program passes no `authorities`; only its test build adds the certificate
// authority of a test server to the system's.
class QtHttpTransport final : public HttpTransport {
public:
    explicit QtHttpTransport(QList<QSslCertificate> authorities = {});
    ~QtHttpTransport() override;
    void get(const HttpRequest& request, TransferGuard guard, Done done) override;
    std::optional<int> download(const HttpRequest& request, TransferGuard guard, const Sink& sink, std::stop_token stop) override;

private:
    QList<QSslCertificate> authorities_;
    QObject transfers_;  // parent of the running transfers: they end with the transport
};
