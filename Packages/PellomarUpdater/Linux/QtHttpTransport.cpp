#include "PellomarUpdater/Linux/QtHttpTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <memory>

namespace {
constexpr int maxRedirects = 10;

// What one transfer has collected; the reply's slots share it.
struct Transfer {
    TransferGuard guard;
    HttpTransport::Sink sink;  // takes the body as it arrives
    std::size_t received = 0;
    std::size_t inWindow = 0;  // bytes since the stall window began
    int redirects = 0;
    bool refused = false;
    bool sawLength = false;
};

// Starts a GET on `manager` with the transport's rules; `finished` runs once
// with the final status, or none when the transfer failed or was refused.
QNetworkReply* start(QNetworkAccessManager& manager, const HttpRequest& request, const QList<QSslCertificate>& authorities,
                     std::shared_ptr<Transfer> transfer, std::function<void(std::optional<int>)> finished) {
    QNetworkRequest query(QUrl(QString::fromStdString(request.url), QUrl::StrictMode));
    if (!authorities.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(authorities);
        query.setSslConfiguration(tls);
    }
    query.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    query.setMaximumRedirectsAllowed(maxRedirects);
    query.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    query.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    query.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    query.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    query.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    query.setTransferTimeout(static_cast<int>(request.timeout.count()));
    query.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(request.userAgent));

    QNetworkReply* reply = manager.get(query);
    // The body waits in at most 64 KiB before the sink takes it: memory stays flat however long the download.
    reply->setReadBufferSize(qint64(64) * 1024);
    auto refuse = [reply, transfer] {
        transfer->refused = true;
        reply->abort();
    };

    if (request.wallTime.count() > 0) QTimer::singleShot(request.wallTime, reply, refuse);
    if (request.stallWindow.count() > 0) {
        auto* stall = new QTimer(reply);
        QObject::connect(stall, &QTimer::timeout, reply, [transfer, refuse, minimum = request.minimumBytes] {
            if (transfer->inWindow < minimum) refuse();
            transfer->inWindow = 0;
        });
        stall->start(request.stallWindow);
    }
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, transfer, refuse](const QUrl& target) {
        if (++transfer->redirects <= maxRedirects &&
            transfer->guard.followsRedirect(target.toString(QUrl::FullyEncoded).toStdString())) {
            transfer->sawLength = false;
            Q_EMIT reply->redirectAllowed();
        } else {
            refuse();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer, refuse] {
        if (transfer->sawLength) return;
        transfer->sawLength = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && !transfer->guard.acceptsAnnouncedLength(length.toLongLong())) refuse();
    });
    auto take = [reply, transfer, refuse] {
        if (transfer->refused) return;
        const QByteArray piece = reply->readAll();
        transfer->received += std::size_t(piece.size());
        transfer->inWindow += std::size_t(piece.size());
        if (!transfer->guard.acceptsReceived(transfer->received) ||
            (!piece.isEmpty() && !transfer->sink(std::string_view(piece.constData(), std::size_t(piece.size())))))
            refuse();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, transfer, take, finished = std::move(finished)] {
        std::optional<int> status;
        if (!transfer->refused && reply->error() == QNetworkReply::NoError) {
            take();
            const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // Qt ends a redirect loop past its limit without an error, as an empty
            // interim answer; a transfer still standing at a redirect has failed.
            const bool atRedirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
            if (!transfer->refused && code.isValid() && code.toInt() >= 200 && !atRedirect) status = code.toInt();
        }
        reply->deleteLater();
        finished(status);
    });
    return reply;
}
}  // namespace

QtHttpTransport::QtHttpTransport(QList<QSslCertificate> authorities) : authorities_(std::move(authorities)) {
    // Checks run on the main thread, even when a download on a worker made the transport (the program makes it on first use).
    if (const QCoreApplication* app = QCoreApplication::instance()) transfers_.moveToThread(app->thread());
}
QtHttpTransport::~QtHttpTransport() = default;

void QtHttpTransport::get(const HttpRequest& request, TransferGuard guard, Done done) {
    auto* manager = new QNetworkAccessManager(&transfers_);
    manager->setAutoDeleteReplies(false);
    auto body = std::make_shared<std::string>();
    auto transfer = std::make_shared<Transfer>(Transfer{std::move(guard), [body](std::string_view piece) {
                                                            body->append(piece);
                                                            return true;
                                                        }});
    start(*manager, request, authorities_, transfer, [manager, body, done = std::move(done)](std::optional<int> status) mutable {
        manager->deleteLater();
        if (auto finish = std::exchange(done, nullptr))
            finish(status ? std::optional(HttpResponse{*status, std::move(*body)}) : std::nullopt);
    });
}

std::optional<int> QtHttpTransport::download(const HttpRequest& request, TransferGuard guard, const Sink& sink,
                                             std::stop_token stop) {
    QNetworkAccessManager manager;
    manager.setAutoDeleteReplies(false);
    QEventLoop loop;
    std::optional<int> result;
    auto transfer = std::make_shared<Transfer>(Transfer{std::move(guard), sink});
    QNetworkReply* reply = start(manager, request, authorities_, transfer, [&](std::optional<int> status) {
        result = status;
        loop.quit();
    });
    // The stop may come from any thread: the abort is queued to this thread's loop.
    std::stop_callback cancel(stop, [reply, transfer] {
        QMetaObject::invokeMethod(
            reply,
            [reply, transfer] {
                transfer->refused = true;
                reply->abort();
            },
            Qt::QueuedConnection);
    });
    loop.exec();
    return result;
}
