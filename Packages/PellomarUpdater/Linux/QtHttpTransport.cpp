#include "PellomarUpdater/Linux/QtHttpTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <memory>

namespace {
constexpr int maxRedirects = 10;

// What one transfer has collected; the reply's slots share it.
struct Transfer {
    TransferGuard guard;
    HttpTransport::Done done;
    QByteArray body;
    bool refused = false;
    bool sawLength = false;
};
}  // namespace

QtHttpTransport::QtHttpTransport() = default;
QtHttpTransport::~QtHttpTransport() = default;

void QtHttpTransport::get(const HttpRequest& request, TransferGuard guard, Done done) {
    auto* manager = new QNetworkAccessManager(&transfers_);
    manager->setAutoDeleteReplies(false);
    QNetworkRequest query(QUrl(QString::fromStdString(request.url), QUrl::StrictMode));
    query.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    query.setMaximumRedirectsAllowed(maxRedirects);
    query.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    query.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    query.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    query.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    query.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    query.setTransferTimeout(static_cast<int>(request.timeout.count()));
    query.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(request.userAgent));

    auto transfer = std::make_shared<Transfer>(Transfer{std::move(guard), std::move(done), {}, false, false});
    QNetworkReply* reply = manager->get(query);
    reply->setReadBufferSize(static_cast<qint64>(transfer->guard.maxBytes()) + 1);

    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, transfer](const QUrl& target) {
        if (transfer->guard.followsRedirect(target.toString(QUrl::FullyEncoded).toStdString())) {
            transfer->sawLength = false;
            Q_EMIT reply->redirectAllowed();
        } else {
            transfer->refused = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer] {
        if (transfer->sawLength) return;
        transfer->sawLength = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && !transfer->guard.acceptsAnnouncedLength(length.toLongLong())) {
            transfer->refused = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer] {
        if (transfer->refused) return;
        transfer->body += reply->readAll();
        if (!transfer->guard.acceptsReceived(static_cast<std::size_t>(transfer->body.size()))) {
            transfer->refused = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, manager, transfer] {
        std::optional<HttpResponse> response;
        if (!transfer->refused && reply->error() == QNetworkReply::NoError) {
            transfer->body += reply->readAll();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid() && transfer->guard.acceptsReceived(static_cast<std::size_t>(transfer->body.size())))
                response = HttpResponse{status.toInt(), transfer->body.toStdString()};
        }
        reply->deleteLater();
        manager->deleteLater();
        if (auto finish = std::exchange(transfer->done, nullptr)) finish(std::move(response));
    });
}

Updater::SystemVersion runningSystemVersion() {
    return Updater::systemVersion(QSysInfo::productVersion().toStdString());
}
