/*
 * Locks the desktop session and tells whether it is locked or its display is asleep, using D-Bus
 * and X11. The first call of hasLockFunction, lock or isLockedOrAsleep runs begin, which
 * subscribes to the screen savers' ActiveChanged and starts a probe. A probe looks up our logind
 * session and asks the session bus which screen saver names have an owner. followSession then
 * tracks the session's LockedHint. lock walks tryLock through its steps, each call asynchronous,
 * and isLockedOrAsleep combines the flags that the slots and the DPMS poll keep up to date.
 */
#include "LockWhenAwayTool/Linux/LogindScreenLocker.h"

#include <unistd.h>
#include <xcb/dpms.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDateTime>

#include "LockWhenAwayTool/Linux/DBusCall.h"
#include "PellomarCore/Linux/X11Support.h"

namespace {
const QString logind = QStringLiteral("org.freedesktop.login1");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString freedesktopSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString gnomeSaver = QStringLiteral("org.gnome.ScreenSaver");
// Least gap between two probes: after a probe at 10000 ms, a call at 13000 ms is skipped and one
// at 15000 ms runs.
constexpr qint64 probeInterval = 5000;  // ms
}  // namespace

LogindScreenLocker::LogindScreenLocker(QDBusConnection system, QDBusConnection session, QObject* parent)
    : LogindScreenLocker(SystemBus::Getter([system] { return system; }), ReconnectingBus(std::move(session)), parent) {}

LogindScreenLocker::LogindScreenLocker(SystemBus::Getter system, ReconnectingBus session, QObject* parent)
    : QObject(parent), system_(std::move(system)), session_(std::move(session)) {}

void LogindScreenLocker::begin() const {
    if (begun_) return;
    begun_ = true;
    // begin is const because the const queries call it, but the signal subscriptions need a
    // non-const object.
    auto* self = const_cast<LogindScreenLocker*>(this);
    if (session_.get().isConnected()) {
        // Makes four subscriptions, one for each screen saver name on both object paths, all
        // feeding screenSaverActiveChanged; they are made only if the session bus is connected at
        // this first use.
        for (const QString& service : {freedesktopSaver, gnomeSaver}) {
            self->session_.get().connect(service, QStringLiteral("/org/freedesktop/ScreenSaver"), service,
                                         QStringLiteral("ActiveChanged"), self, SLOT(screenSaverActiveChanged(bool)));
            self->session_.get().connect(service, QStringLiteral("/org/gnome/ScreenSaver"), service,
                                         QStringLiteral("ActiveChanged"), self, SLOT(screenSaverActiveChanged(bool)));
        }
    }
    probe();
}

QDBusConnection& LogindScreenLocker::system() const {
    return system_.get();
}

LogindScreenLocker::~LogindScreenLocker() {
    // A DPMS question that is still unanswered is discarded, so that xcb drops its reply rather
    // than keeping it.
    if (dpmsCookie_) {
        if (xcb_connection_t* c = X11Support::connection()) {
            xcb_discard_reply(c, *dpmsCookie_);
        }
    }
}

bool LogindScreenLocker::hasLockFunction() const {
    begin();
    // Found once a session path is known or a probe saw an owned screen saver name. A negative
    // answer starts a probe whose replies count only at a later call.
    const bool found = !sessionPath_.isEmpty() || screenSaverPresent_;
    if (!found) probe();
    return found;
}

void LogindScreenLocker::probe() const {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Skipped while a session lookup is pending or within probeInterval of the last probe;
    // lastProbe_ of zero means no probe yet, so the first one always runs.
    if (probing_ || (lastProbe_ && now - lastProbe_ < probeInterval)) return;
    lastProbe_ = now;
    auto* self = const_cast<LogindScreenLocker*>(this);
    // The session is looked for only until it is found; the screen saver names are asked again on
    // every probe.
    if (sessionPath_.isEmpty()) self->findSession();
    if (session_.get().isConnected()) {
        for (const QString& service : {freedesktopSaver, gnomeSaver}) {
            auto call =
                QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
            call << service;
            DBusCall::async(session_.get(), call, self, [self](const QDBusMessage& reply) {
                if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool()) {
                    self->screenSaverPresent_ = true;
                }
            });
        }
    }
}

// Our own session: the one logind names for XDG_SESSION_ID, else the one our process belongs to.
void LogindScreenLocker::findSession() {
    if (!system().isConnected()) return;
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    auto call = QDBusMessage::createMethodCall(logind, QStringLiteral("/org/freedesktop/login1"),
                                               QStringLiteral("org.freedesktop.login1.Manager"),
                                               id.isEmpty() ? QStringLiteral("GetSessionByPID") : QStringLiteral("GetSession"));
    if (id.isEmpty()) {
        // Without XDG_SESSION_ID, logind is asked for the session that holds our process ID.
        call << static_cast<uint>(getpid());
    } else {
        call << id;
    }
    // Marks the lookup as pending so that probe sends no second one; any reply clears it, an error
    // included.
    probing_ = true;
    DBusCall::async(system(), call, this, [this](const QDBusMessage& reply) {
        probing_ = false;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        const QString path = reply.arguments().at(0).value<QDBusObjectPath>().path();
        if (!path.isEmpty()) followSession(path);
    });
}

void LogindScreenLocker::followSession(const QString& path) {
    sessionPath_ = path;
    // The signal match is set up before LockedHint is read, so a change made after the read still
    // reaches sessionPropertiesChanged.
    system().connect(logind, path, properties, QStringLiteral("PropertiesChanged"), this,
                     SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    auto get = QDBusMessage::createMethodCall(logind, path, properties, QStringLiteral("Get"));
    get << sessionInterface << QStringLiteral("LockedHint");
    DBusCall::async(system(), get, this, [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // Properties.Get wraps the value in a variant, which has to be unwrapped before
            // toBool.
            lockedHint_ = reply.arguments().at(0).value<QDBusVariant>().variant().toBool();
        }
    });
}

void LogindScreenLocker::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    // Changes on other interfaces and invalidated properties are ignored, so LockedHint keeps its
    // last known value.
    if (interface == sessionInterface && changed.contains(QStringLiteral("LockedHint"))) {
        lockedHint_ = changed.value(QStringLiteral("LockedHint")).toBool();
    }
}

void LogindScreenLocker::screenSaverActiveChanged(bool active) {
    screenSaverActive_ = active;
}

void LogindScreenLocker::lock(Completion done) {
    begin();
    tryLock(0, {}, std::move(done));
}

// Tries the ways to lock in turn until one takes the request.
void LogindScreenLocker::tryLock(int step, QStringList errors, Completion done) {
    // Steps 1 and 2 use the session bus; step 0 switches to the system bus.
    QDBusConnection bus = session_.get();
    QDBusMessage call;
    switch (step) {
        case 0:
            if (sessionPath_.isEmpty() || !system().isConnected())
                return tryLock(1, errors << QStringLiteral("no logind session"), std::move(done));
            bus = system();
            call = QDBusMessage::createMethodCall(logind, sessionPath_, sessionInterface, QStringLiteral("Lock"));
            break;
        case 1:
            call = QDBusMessage::createMethodCall(freedesktopSaver, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                  freedesktopSaver, QStringLiteral("Lock"));
            break;
        case 2:
            call = QDBusMessage::createMethodCall(gnomeSaver, QStringLiteral("/org/gnome/ScreenSaver"), gnomeSaver,
                                                  QStringLiteral("Lock"));
            break;
        default:
            // Every step failed, so the reasons are joined in order: with no session found and
            // neither bus connected, this gives "no logind session; no bus; no bus".
            done(Result{false, errors.join(QStringLiteral("; ")).toStdString()});
            return;
    }
    if (!bus.isConnected()) return tryLock(step + 1, errors << QStringLiteral("no bus"), std::move(done));
    DBusCall::async(bus, call, this, [this, step, errors, done = std::move(done)](const QDBusMessage& reply) mutable {
        // Any method reply counts as success, whether or not the screen is locked yet; an error
        // reply moves on to the next step with its error name added.
        if (reply.type() == QDBusMessage::ReplyMessage) {
            done(Result{true, {}});
            return;
        }
        tryLock(step + 1, errors << reply.errorName(), std::move(done));
    });
}

bool LogindScreenLocker::isLockedOrAsleep() const {
    begin();
    // Any one source is enough: a set LockedHint, an active screen saver, or a display that DPMS
    // has put into a power-saving level.
    return lockedHint_ || screenSaverActive_ || dpmsAsleep();
}

// The reply to the question asked at the previous call, then the next question.
bool LogindScreenLocker::dpmsAsleep() const {
    xcb_connection_t* c = X11Support::connection();
    // No X11 connection, or no DPMS extension, counts as awake.
    if (!c) return false;
    const xcb_query_extension_reply_t* dpms = xcb_get_extension_data(c, &xcb_dpms_id);
    if (!dpms || !dpms->present) return false;
    if (dpmsCookie_) {
        xcb_dpms_info_reply_t* reply = xcb_dpms_info_reply(c, xcb_dpms_info_cookie_t{*dpmsCookie_}, nullptr);
        // Asleep only when DPMS is enabled and the level is anything but on; a missing reply
        // counts as awake.
        dpmsOff_ = reply && reply->state && reply->power_level != XCB_DPMS_DPMS_MODE_ON;
        free(reply);
    }
    // Asks the next question now and flushes it, so its answer is read at the next call; for that
    // reason the first call returns false.
    dpmsCookie_ = xcb_dpms_info(c).sequence;
    xcb_flush(c);
    return dpmsOff_;
}
