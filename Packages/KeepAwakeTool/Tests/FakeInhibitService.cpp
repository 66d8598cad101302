/*
 * Serves the desktop's inhibit interfaces from one virtual object. handleMessage sorts each method
 * call by interface into a service, looks up the mode that provide stored for it, and then stays
 * silent, delays a grant with a timer, or hands the call to respond. respond replies, records each
 * granted inhibit in inhibits_ and watches its sender. forget drops a client's inhibits when the
 * client leaves the bus, and inhibits() also drops logind inhibitors whose caller closed its end
 * of the pipe.
 */
#include "FakeInhibitService.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QTimer>

// The fake gets its own named session-bus connection, so its names and replies stay apart from the
// test's own connection.
FakeInhibitService::FakeInhibitService(const QString& connectionName, int lateBy)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)), name_(connectionName), lateBy_(lateBy) {
    // SubPath routes calls for every path below /org/freedesktop here, which covers the portal's,
    // logind's and the other services' object paths.
    bus_.registerVirtualObject(QStringLiteral("/org/freedesktop"), this, QDBusConnection::SubPath);
    watcher_ = std::make_unique<QDBusServiceWatcher>();
    watcher_->setConnection(bus_);
    // Only departures are watched: when a sender that holds an inhibit leaves the bus, forget
    // drops its inhibits.
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered, watcher_.get(),
                     [this](const QString& name) { forget(name); });
}

FakeInhibitService::~FakeInhibitService() {
    // Closes each logind reading end still held before the object and the connection go away.
    for (const auto& i : inhibits_) {
        if (i.pipe >= 0) ::close(i.pipe);
    }
    bus_.unregisterObject(QStringLiteral("/org/freedesktop"), QDBusConnection::UnregisterTree);
    watcher_.reset();
    QDBusConnection::disconnectFromBus(name_);
}

// Returns whether the bus gave the name; calling it again for a service replaces that service's
// mode.
bool FakeInhibitService::provide(Service service, Mode mode) {
    static const QMap<Service, QString> names{{Service::portal, QStringLiteral("org.freedesktop.portal.Desktop")},
                                              {Service::screenSaver, QStringLiteral("org.freedesktop.ScreenSaver")},
                                              {Service::powerManagement, QStringLiteral("org.freedesktop.PowerManagement")},
                                              {Service::logind, QStringLiteral("org.freedesktop.login1")}};
    modes_[service] = mode;
    return bus_.registerService(names[service]);
}

QString FakeInhibitService::introspect(const QString&) const {
    return {};
}

QList<FakeInhibitService::Inhibit> FakeInhibitService::inhibits() {
    // A logind inhibitor ends when every copy of the caller's end is closed.
    inhibits_.removeIf([](const Inhibit& i) {
        if (i.pipe < 0) return false;
        // A zero time-out only looks. POLLHUP on the reading end means no writing copy is left
        // open, so the inhibitor has ended and its end is closed here.
        pollfd p{i.pipe, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLHUP)) return false;
        ::close(i.pipe);
        return true;
    });
    return inhibits_;
}

// Drops every inhibit of a sender that left, closing any logind ends, and stops watching that
// name.
void FakeInhibitService::forget(const QString& sender) {
    inhibits_.removeIf([&](const Inhibit& i) {
        if (i.sender != sender) return false;
        if (i.pipe >= 0) ::close(i.pipe);
        return true;
    });
    watcher_->removeWatchedService(sender);
}

bool FakeInhibitService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    // Counted before the interface check, so calls to interfaces the fake does not serve count
    // too.
    ++calls_;
    const QString iface = message.interface();
    const QString member = message.member();
    Service service;
    if (iface == QLatin1String("org.freedesktop.portal.Inhibit") || iface == QLatin1String("org.freedesktop.portal.Request")) {
        service = Service::portal;
    } else if (iface == QLatin1String("org.freedesktop.ScreenSaver")) {
        service = Service::screenSaver;
    } else if (iface == QLatin1String("org.freedesktop.PowerManagement.Inhibit")) {
        service = Service::powerManagement;
    } else if (iface == QLatin1String("org.freedesktop.login1.Manager")) {
        service = Service::logind;
    } else {
        return false;
    }
    // A service never given a mode by provide answers with an error.
    const Mode mode = modes_.value(service, Mode::error);
    if (mode == Mode::silent) return true;  // the caller waits until its time-out
    // Only Inhibit is delayed; Close and UnInhibit sent to a late service are answered at once.
    if (mode == Mode::late && message.member() == QLatin1String("Inhibit")) {
        // The timer belongs to the watcher, so it is dropped along with it; the copied message is
        // later answered as a plain grant.
        QTimer::singleShot(lateBy_, watcher_.get(), [this, message, connection, service] {
            ++lateAnswers_;
            respond(message, connection, service, Mode::answer);
        });
        return true;
    }
    respond(message, connection, service, mode);
    return true;
}

void FakeInhibitService::respond(const QDBusMessage& message, const QDBusConnection& connection, Service service, Mode mode) {
    const QString member = message.member();
    // A refusing logind, ScreenSaver or PowerManagement service denies just as an error does; only
    // the portal takes the request and then refuses in its Response.
    if (mode == Mode::error || (mode == Mode::refuse && service != Service::portal)) {
        connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("no")));
        return;
    }
    const auto args = message.arguments();
    Inhibit inhibit{service, message.service(), 0, {}, {}, 0};
    if (member == QLatin1String("Inhibit") && service == Service::portal && args.size() == 3) {
        inhibit.flags = args[1].toUInt();
        const auto options = qdbus_cast<QVariantMap>(args[2]);
        inhibit.reason = options.value(QStringLiteral("reason")).toString();
        // The request's path from the caller's name and token, as the portal makes it.
        const QString token = options.value(QStringLiteral("handle_token"), QStringLiteral("t%1").arg(nextCookie_++)).toString();
        inhibit.handle = QStringLiteral("/org/freedesktop/portal/desktop/request/") +
                         message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) + QLatin1Char('/') + token;
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(inhibit.handle))));
        // Then the back-end's answer, to the caller alone.
        auto response = QDBusMessage::createTargetedSignal(
            message.service(), inhibit.handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        // Response code 2 when refusing and 0 when granting, with empty results; a refused request
        // is then not recorded.
        response << (mode == Mode::refuse ? 2u : 0u) << QVariant::fromValue(QVariantMap());
        connection.send(response);
        if (mode == Mode::refuse) return;
    } else if (member == QLatin1String("Inhibit") && service == Service::logind && args.size() == 4) {
        int ends[2];
        // O_CLOEXEC keeps child processes from inheriting the ends, which would otherwise hold the
        // pipe open.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("pipe")));
            return;
        }
        inhibit.reason = args[2].toString();
        inhibit.pipe = ends[0];
        // The caller receives the writing end. The fake closes its own copy so that only the
        // caller's copies keep the pipe open.
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]);
    } else if (member == QLatin1String("Inhibit") && args.size() == 2) {
        // ScreenSaver and PowerManagement calls take two arguments, the application and the
        // reason, and get a cookie counting up from 100.
        inhibit.reason = args[1].toString();
        inhibit.cookie = nextCookie_++;
        connection.send(message.createReply(inhibit.cookie));
    } else if (member == QLatin1String("Close") && service == Service::portal) {
        // Removes only the request at the called path that was made by the same caller.
        inhibits_.removeIf([&](const Inhibit& i) { return i.handle == message.path() && i.sender == message.service(); });
        connection.send(message.createReply());
        return;
    } else if (member == QLatin1String("UnInhibit") && args.size() == 1) {
        const uint cookie = args[0].toUInt();
        // Matching on service, cookie and sender leaves alone another client's cookie and an equal
        // cookie from another service.
        inhibits_.removeIf(
            [&](const Inhibit& i) { return i.service == service && i.cookie == cookie && i.sender == message.service(); });
        connection.send(message.createReply());
        return;
    } else {
        // Any other member, or a known one with the wrong number of arguments, is answered as an
        // unknown method.
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member));
        return;
    }
    // Reached only by granted Inhibit calls; watching the sender lets forget end its inhibits when
    // it leaves.
    inhibits_.push_back(inhibit);
    watcher_->addWatchedService(inhibit.sender);
}
