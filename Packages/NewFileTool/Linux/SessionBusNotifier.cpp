/*
 * Sends and receives named notifications as one broadcast D-Bus signal. isConnected, called by
 * post and addObserver, subscribes lazily. A lost bus arrives as the local Disconnected signal,
 * which marks the notifier disconnected and starts the retry timer. When a retry succeeds, it
 * subscribes again. Incoming signals must pass shape, length and same-user checks before
 * observers_ get the name.
 */
#include "NewFileTool/Linux/SessionBusNotifier.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace {
// A missing bus is said once per connection (in the program: once), not once per notifier.
bool firstReportFor(const QString& connectionName) {
    // Static and locked, so all notifiers in the process share one record of the connection names
    // already reported.
    static std::mutex mutex;
    static std::set<QString> reported;
    std::lock_guard lock(mutex);
    return reported.insert(connectionName).second;
}
// Caps the trusted-sender cache. When full, it is emptied and refilled by asking the bus again.
constexpr int maxTrustedSenders = 256;
}  // namespace

namespace {
constexpr const char* localPath = "/org/freedesktop/DBus/Local";
constexpr const char* localInterface = "org.freedesktop.DBus.Local";
}  // namespace

SessionBusNotifier::SessionBusNotifier(ReconnectingBus bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] {
        // On failure the timer restarts with the next, longer delay. On success the delay resets
        // to firstRetryMs.
        if (!subscribe()) return retryLater();
        log_.info("Connected to the session bus again: the file-manager extension can reach the program");
        retryMs_ = firstRetryMs;
        connectionChanged.emit();
    });
}

SessionBusNotifier::SessionBusNotifier(QDBusConnection connection, QObject* parent)
    : SessionBusNotifier(ReconnectingBus(std::move(connection)), parent) {}

SessionBusNotifier::~SessionBusNotifier() {
    // Only a live subscription is taken down. A notifier that never connected, or lost its bus,
    // has nothing to disconnect.
    if (!connected_.value_or(false)) return;
    QDBusConnection& connection = bus_.get();
    connection.disconnect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(member),
                          QStringLiteral("s"), this, SLOT(onPosted(QString, QDBusMessage)));
    connection.disconnect(QString(), QString::fromLatin1(localPath), QString::fromLatin1(localInterface),
                          QStringLiteral("Disconnected"), this, SLOT(onDisconnected()));
}

bool SessionBusNotifier::subscribe() {
    // connected_ ends true only when the bus is up and both subscriptions succeed. The && chain
    // stops at the first failure.
    QDBusConnection& connection = bus_.get();
    // The local signal says when this connection is lost; it never crosses the bus.
    connected_ =
        connection.isConnected() &&
        connection.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(member),
                           QStringLiteral("s"), this, SLOT(onPosted(QString, QDBusMessage))) &&
        connection.connect(QString(), QString::fromLatin1(localPath), QString::fromLatin1(localInterface),
                           QStringLiteral("Disconnected"), this, SLOT(onDisconnected()));
    return *connected_;
}

bool SessionBusNotifier::isConnected() {
    // Once subscribed or refused, the stored answer is returned. Reconnecting after a refusal is
    // left to the retry timer.
    if (connected_) return *connected_;
    if (!subscribe()) {
        // The error is logged once per connection name per process, however many notifiers fail.
        if (firstReportFor(bus_.get().name())) {
            const QString reason = bus_.get().lastError().message();
            log_.error("No session bus; the file-manager extension cannot reach the program: %s",
                       reason.isEmpty() ? std::string("not connected") : reason.toStdString());
        }
        retryLater();
    }
    return *connected_;
}

void SessionBusNotifier::onDisconnected() {
    // A second Disconnected, or one before any subscription, changes nothing.
    if (!connected_.value_or(false)) return;
    connected_ = false;
    // Trusted unique names belonged to the old daemon, and a restarted daemon may hand the same
    // names to other connections.
    trustedSenders_.clear();
    log_.error("The session bus went away; the file-manager extension cannot reach the program until it is back");
    retryMs_ = firstRetryMs;
    retryLater();
    connectionChanged.emit();
}

void SessionBusNotifier::retryLater() {
    retry_.start(retryMs_);
    // Delays run 1000, 2000, 4000, 8000 and 16000 ms, then 30000 ms every time after.
    retryMs_ = std::min(retryMs_ * 2, lastRetryMs);
}

void SessionBusNotifier::post(const std::string& name) {
    // Names that are empty or longer than 255 bytes are dropped silently; receivers would drop
    // them too.
    if (!isConnected() || name.empty() || name.size() > maxNameLength) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(member));
    signal << QString::fromStdString(name);
    bus_.get().send(signal);
}

CrossProcessNotifier::ObserverID SessionBusNotifier::addObserver(const std::string& name, Handler handler) {
    // Called for its side effect: the first observer subscribes the notifier. The observer is kept
    // even without a bus.
    isConnected();
    return observers_.add(name, std::move(handler));
}

void SessionBusNotifier::removeObserver(ObserverID id) {
    observers_.remove(id);
}

bool SessionBusNotifier::isSameUser(const QString& sender) {
    // Only unique names, those starting with ':', can be asked about. An empty or well-known
    // sender is refused.
    if (sender.isEmpty() || !sender.startsWith(QLatin1Char(':'))) return false;
    // This connection's own name needs no question, so a notifier accepts its own posts.
    if (sender == bus_.get().baseService() || trustedSenders_.contains(sender)) return true;
    QDBusConnectionInterface* bus = bus_.get().interface();
    if (!bus) return false;
    // An invalid reply (the sender has gone, or the bus refused) carries the value
    // 0, which is root's uid: it must count as a refusal, never as an answer.
    const QDBusReply<uint> uid = bus->serviceUid(sender);
    if (!uid.isValid() || uid.value() != ::getuid()) return false;
    if (trustedSenders_.size() >= maxTrustedSenders) trustedSenders_.clear();
    trustedSenders_.insert(sender);
    return true;
}

void SessionBusNotifier::onPosted(const QString& text, const QDBusMessage& message) {
    // The signature is checked again, so a signal with other arguments is never read.
    if (message.signature() != QLatin1String("s")) return;
    const QByteArray name = text.toUtf8();
    // The limit counts UTF-8 bytes: 100 characters of three bytes each make 300 bytes and are
    // dropped.
    if (name.isEmpty() || name.size() > maxNameLength) return;
    if (!isSameUser(message.service())) {
        log_.error("Ignored a notification from %s: not confirmed as a process of this user", message.service().toStdString());
        return;
    }
    observers_.deliver(name.toStdString());
}
