/*
 * Implements the power assertion port over D-Bus and X11. Each acquire first asks the desktop
 * portal's Inhibit; without the portal, it holds the system through PowerManagement or logind and,
 * when the screen must stay on too, the screen through ScreenSaver or the X11 screen-saver
 * extension. Every D-Bus call answers through callbacks with a wait of its own, and a grant that
 * arrives after that wait is released at once. The holds granted together are kept under one
 * numbered id in held_, which release and the destructor undo per back-end. Service watchers and a
 * notifier on logind's descriptor remove holds whose holder has gone and emit lost for their id.
 */
#include "KeepAwakeTool/Linux/DBusPowerAssertions.h"

#include <xcb/screensaver.h>

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "PellomarCore/Core/Log.h"
#include "PellomarCore/Linux/BusDelivery.h"
#include "PellomarCore/Linux/X11Support.h"

namespace {
const Log& log() {
    static const Log instance(LogCategory::keepAwake);
    return instance;
}

// The application name sent with every Inhibit call to PowerManagement, ScreenSaver and logind.
const QString appName = QStringLiteral("Pellomar Kit");
// Error name given to a reply that is no error message but lacks the one expected value, so it
// still shows as a failure in the joined error list.
const QString badReply = QStringLiteral("org.pellomar.Kit.Error.BadReply");

namespace Portal {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString request = QStringLiteral("org.freedesktop.portal.Request");
// Prefix of a portal request's object path; attemptPortal appends the sender's bus name and the
// handle token to it.
const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/");
// Portal Inhibit flags, joined with a bitwise or in attemptPortal.
constexpr uint suspend = 4;
constexpr uint idle = 8;
}  // namespace Portal

// Bus name, object path and interface of a service whose Inhibit answers with a cookie that
// UnInhibit takes back; PowerManagement and ScreenSaver are both called this way.
struct CookieService {
    QString service, path, interface;
};
const CookieService powerManagement{QStringLiteral("org.freedesktop.PowerManagement"),
                                    QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                                    QStringLiteral("org.freedesktop.PowerManagement.Inhibit")};
const CookieService screenSaver{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                QStringLiteral("org.freedesktop.ScreenSaver")};
const QString logindService = QStringLiteral("org.freedesktop.login1");

// Used only to prefix error texts and in log lines.
const char* backendName(DBusPowerAssertions::Backend backend) {
    switch (backend) {
        case DBusPowerAssertions::Backend::portal:
            return "portal";
        case DBusPowerAssertions::Backend::powerManagement:
            return "PowerManagement";
        case DBusPowerAssertions::Backend::screenSaver:
            return "ScreenSaver";
        case DBusPowerAssertions::Backend::logind:
            return "logind";
        case DBusPowerAssertions::Backend::x11ScreenSaver:
            return "X11 screen saver";
    }
    return "";
}
}  // namespace

// The session bus reconnects on its own, and the system bus is opened only when it is first
// needed.
DBusPowerAssertions::DBusPowerAssertions() : DBusPowerAssertions(ReconnectingBus::session(), SystemBus::lazy()) {}

DBusPowerAssertions::DBusPowerAssertions(QDBusConnection session, QDBusConnection system, std::chrono::milliseconds timeout,
                                         bool useX11, std::chrono::milliseconds lateAnswerWait)
    : DBusPowerAssertions(std::move(session), SystemBus::Getter([system] { return system; }), timeout, useX11, lateAnswerWait) {}

DBusPowerAssertions::DBusPowerAssertions(QDBusConnection session, SystemBus::Getter system, std::chrono::milliseconds timeout,
                                         bool useX11, std::chrono::milliseconds lateAnswerWait)
    : DBusPowerAssertions(ReconnectingBus(std::move(session)), std::move(system), timeout, useX11, lateAnswerWait) {}

// lateAnswerWaitMs_ is never shorter than the timeout, because the D-Bus call must outlive our own
// wait for a late grant to arrive and be released. Example: a timeout of 500 ms and a late wait of
// 200 ms give 500 ms for both.
DBusPowerAssertions::DBusPowerAssertions(ReconnectingBus session, SystemBus::Getter system, std::chrono::milliseconds timeout,
                                         bool useX11, std::chrono::milliseconds lateAnswerWait)
    : session_(std::move(session)),
      system_(std::move(system)),
      timeoutMs_(static_cast<int>(timeout.count())),
      lateAnswerWaitMs_(static_cast<int>(std::max(timeout, lateAnswerWait).count())),
      useX11_(useX11) {}

// The first use of the system bus also starts watching logind on that connection, so the watch is
// set up once and on the connection actually taken.
QDBusConnection& DBusPowerAssertions::system() {
    if (!system_.wasTaken()) watch({logindService}, system_.get());
    return system_.get();
}

void DBusPowerAssertions::watch(const QStringList& services, QDBusConnection& bus) {
    // Owned by this object, so the watch lasts as long as the provider does.
    auto* watcher = new QDBusServiceWatcher(this);
    watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher->setWatchedServices(services);
    watcher->setConnection(bus);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& name, const QString& oldOwner, const QString&) {
                if (oldOwner.isEmpty()) return;  // a service starting holds nothing of ours yet
                if (name == Portal::service) {
                    holderGone(Backend::portal);
                } else if (name == powerManagement.service) {
                    holderGone(Backend::powerManagement);
                } else if (name == screenSaver.service) {
                    holderGone(Backend::screenSaver);
                } else if (name == logindService) {
                    holderGone(Backend::logind);
                }
            });
}

// Undoes every hold still kept; logind's descriptors close as held_ goes with this object.
DBusPowerAssertions::~DBusPowerAssertions() {
    for (const auto& [id, holds] : held_) {
        for (const auto& hold : holds) drop(hold);
    }
}

void DBusPowerAssertions::acquire(PowerAssertionKind kind, const std::string& reasonText, Completion done) {
    // The session's services are watched from the first acquire on, once.
    if (!watchingSession_) {
        watchingSession_ = true;
        watch({Portal::service, powerManagement.service, screenSaver.service}, session_.get());
    }
    const QString reason = QString::fromStdString(reasonText);
    const bool withScreen = kind == PowerAssertionKind::systemAndDisplay;
    QPointer<DBusPowerAssertions> self(this);
    // Turns the holds gathered into one new id, or answers the refusal when there are none. The
    // QPointer check keeps done from running once this provider has been destroyed.
    auto finish = [self, done](std::vector<Hold> holds, QStringList errors) {
        if (!self) return;
        if (holds.empty()) {
            log().error("Power assertion refused, %s", errors.join(QStringLiteral(", ")).toStdString());
            done(std::nullopt);
            return;
        }
        // At least one back-end held: the id is granted, and the failures of the others are only
        // logged.
        if (!errors.isEmpty()) {
            log().error("Power assertion held in part, %s", errors.join(QStringLiteral(", ")).toStdString());
        }
        const auto id = self->next_++;
        self->held_[id] = std::move(holds);
        // Runs after the holds are in held_, because the notifier it sets up for logind points at
        // the stored copies.
        self->stored(id);
        done(id);
    };
    // The portal covers the system and the screen in one request; without it
    // the system and the screen are held by a service each.
    tryInOrder({Backend::portal}, 0, withScreen, reason, {},
               [this, withScreen, reason, finish](std::optional<Hold> portal, QStringList errors) {
                   // The portal's hold alone covers both, so its success ends the search with no
                   // errors to report.
                   if (portal) return finish({*portal}, {});
                   // System first, trying PowerManagement and then logind; the portal's errors are
                   // carried along in case everything fails.
                   tryInOrder({Backend::powerManagement, Backend::logind}, 0, false, reason, errors,
                              [this, withScreen, reason, finish](std::optional<Hold> system, QStringList errors) {
                                  std::vector<Hold> holds;
                                  if (system) holds.push_back(*system);
                                  // Without the screen, the system hold decides. Errors are passed
                                  // only when it failed, so a success after earlier failures logs
                                  // nothing.
                                  if (!withScreen) return finish(holds, system ? QStringList() : errors);
                                  // The screen is tried even when the system hold failed. A
                                  // screen-only hold is then still a grant, and the system's
                                  // errors are logged as a hold in part.
                                  tryInOrder({Backend::screenSaver, Backend::x11ScreenSaver}, 0, true, reason,
                                             system ? QStringList() : errors,
                                             [finish, holds](std::optional<Hold> screen, QStringList errors) mutable {
                                                 if (screen) holds.push_back(*screen);
                                                 finish(holds, errors);
                                             });
                              });
               });
}

// Asks the back-ends one at a time, each only after the previous one has answered. The first hold
// ends the chain, and each failure adds its errors prefixed with the back-end's name. Example: a
// portal NoReply followed by a PowerManagement cookie gives that hold with "portal:
// org.freedesktop.DBus.Error.NoReply".
void DBusPowerAssertions::tryInOrder(std::vector<Backend> backends, std::size_t index, bool withScreen, QString reason,
                                     QStringList errors, Answer answer) {
    // Past the last back-end: no hold, with every error gathered so far.
    if (index >= backends.size()) return answer(std::nullopt, errors);
    const Backend backend = backends[index];
    attempt(backend, withScreen, reason,
            [this, backends, index, withScreen, reason, errors, answer](std::optional<Hold> hold, QStringList failed) mutable {
                if (hold) return answer(hold, errors);
                for (const auto& e : failed)
                    errors << QStringLiteral("%1: %2").arg(QString::fromLatin1(backendName(backends[index])), e);
                tryInOrder(std::move(backends), index + 1, withScreen, std::move(reason), std::move(errors), std::move(answer));
            });
}

// Sends the message and calls reply once: with the answer, or with an error when the bus is down
// or our own wait ends first. An answer that arrives after the wait goes to late instead, if one
// is given.
void DBusPowerAssertions::call(QDBusConnection& bus, const QDBusMessage& message, Reply reply, Reply late) {
    if (!bus.isConnected()) {
        // Answered from the event loop all the same, as the port promises.
        QTimer::singleShot(0, this, [reply] {
            reply(QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QString()));
        });
        return;
    }
    // The wait is ours: the call itself waits much longer, so that an answer
    // after the wait still arrives and what it grants is let go at once
    // instead of being held unseen until the program ends. A service that
    // never answers is given up on then, so its calls do not pile up.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, lateAnswerWaitMs_), this);
    // Shared by the timer and the finished handler. Whichever fires first takes the callback with
    // std::exchange and leaves it empty, so the other cannot give a second answer.
    auto waiting = std::make_shared<Reply>(std::move(reply));
    // Parented to the watcher, so the timer is deleted along with it.
    auto* wait = new QTimer(watcher);
    wait->setSingleShot(true);
    connect(wait, &QTimer::timeout, this, [waiting] {
        if (auto give = std::exchange(*waiting, {}))
            give(QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                           QStringLiteral("no answer in time")));
    });
    wait->start(timeoutMs_);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, waiting, late] {
        watcher->deleteLater();
        // In time, the reply goes to the caller; after the wait, only late sees it, so a grant can
        // still be undone.
        if (auto give = std::exchange(*waiting, {})) return give(watcher->reply());
        if (late) late(watcher->reply());
    });
}

// Failures are delivered from the event loop as well, never from within attempt itself.
void DBusPowerAssertions::fail(const QString& error, Answer answer) {
    QTimer::singleShot(0, this, [error, answer] { answer(std::nullopt, {error}); });
}

void DBusPowerAssertions::attempt(Backend backend, bool withScreen, const QString& reason, Answer answer) {
    // A reply that is no error message yet cannot be read as a hold is reported as badReply.
    auto errorOf = [](const QDBusMessage& m) { return m.type() == QDBusMessage::ErrorMessage ? m.errorName() : badReply; };
    switch (backend) {
        case Backend::portal:
            attemptPortal(withScreen, reason, std::move(answer));
            return;
        case Backend::powerManagement:
        case Backend::screenSaver: {
            const auto& s = backend == Backend::powerManagement ? powerManagement : screenSaver;
            // Both services take the same Inhibit call with the application and the reason, and
            // answer with a cookie.
            auto m = QDBusMessage::createMethodCall(s.service, s.path, s.interface, QStringLiteral("Inhibit"));
            m << appName << reason;
            call(
                session_.get(), m,
                [backend, answer, errorOf](const QDBusMessage& r) {
                    if (auto hold = holdOf(backend, r)) return answer(hold, {});
                    answer(std::nullopt, {errorOf(r)});
                },
                [this, backend](const QDBusMessage& r) { grantedLate(holdOf(backend, r)); });
            return;
        }
        case Backend::logind: {
            auto m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                    QStringLiteral("/org/freedesktop/login1"),
                                                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
            // logind's Inhibit takes what to inhibit, who asks, why, and the mode, and answers
            // with a file descriptor that holds the lock while it stays open.
            m << QStringLiteral("idle") << appName << reason << QStringLiteral("block");
            // Calling system() here starts the logind watch on its first use.
            call(
                system(), m,
                [answer, errorOf](const QDBusMessage& r) {
                    if (auto hold = holdOf(Backend::logind, r)) return answer(hold, {});
                    answer(std::nullopt, {errorOf(r)});
                },
                [this](const QDBusMessage& r) { grantedLate(holdOf(Backend::logind, r)); });
            return;
        }
        case Backend::x11ScreenSaver:
            // The extension answers at once, but the answer is still posted to the event loop as
            // the port promises; this hold carries no handle or cookie.
            if (suspendX11ScreenSaver()) {
                QTimer::singleShot(0, this, [answer] { answer(Hold{Backend::x11ScreenSaver, {}, 0, nullptr}, {}); });
            } else {
                fail(QStringLiteral("no X11 screen-saver extension"), answer);
            }
            return;
    }
}

void DBusPowerAssertions::attemptPortal(bool withScreen, const QString& reason, Answer answer) {
    // The request's path follows from our name on the bus and a token of
    // ours, so its Response is listened for before the call: it cannot slip
    // past between the answer and the subscription.
    const QString token = QStringLiteral("pellomar_kit_%1").arg(++tokens_);
    // The bus name loses its leading colon and its dots become underscores. Example: ":1.42" with
    // token T gives the request prefix followed by "1_42/T".
    const QString expected = Portal::requestPath +
                             session_.get().baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) + QLatin1Char('/') +
                             token;
    // Subscribing needs a connected bus. listening records whether the early subscription was
    // made, so onTime can tell whether a missing handle has already been answered by a Response.
    const bool listening = session_.get().isConnected();
    if (listening) awaitResponse(expected, answer);
    auto m = QDBusMessage::createMethodCall(Portal::service, Portal::path, Portal::interface, QStringLiteral("Inhibit"));
    // The suspend flag always; the idle flag is added when the screen is to stay on too.
    const uint flags = withScreen ? Portal::suspend | Portal::idle : Portal::suspend;
    // An empty parent window, the flags, and options carrying the reason and our handle token.
    m << QString() << flags << QVariantMap{{QStringLiteral("reason"), reason}, {QStringLiteral("handle_token"), token}};
    QPointer<DBusPowerAssertions> self(this);
    // Receives the reply to the Inhibit call itself, or our wait's error. Unless something failed,
    // the final answer comes from the request's Response signal.
    auto onTime = [self, expected, listening, answer](const QDBusMessage& r) {
        if (!self) return;
        const auto hold = holdOf(Backend::portal, r);
        const QString handle = hold ? hold->handle : QString();
        // False once portalResponse has taken the answer and removed its entry.
        const bool waiting = self->awaiting_.count(expected) > 0;
        if (handle.isEmpty()) {
            if (listening && !waiting) return;  // its Response came first and has answered
            self->stopAwaiting(expected);
            return answer(std::nullopt, {r.type() == QDBusMessage::ErrorMessage ? r.errorName() : badReply});
        }
        if (!waiting && handle == expected) return;  // its Response came first and has answered
        if (handle != expected) {
            // A portal that ignores the token: listen where it says.
            self->stopAwaiting(expected);
            self->awaitResponse(handle, answer);
        }
        // A back-end that never answers holds nothing we could end later:
        // the request is closed and the next way is tried.
        QTimer::singleShot(self->timeoutMs_, self, [self, handle] {
            auto it = self->awaiting_.find(handle);
            if (it == self->awaiting_.end()) return;
            Answer late = std::move(it->second);
            self->stopAwaiting(handle);
            // Closing the request ends it on the portal's side, so nothing stays held after we
            // give up.
            self->session_.get().send(
                QDBusMessage::createMethodCall(Portal::service, handle, Portal::request, QStringLiteral("Close")));
            late(std::nullopt, {QStringLiteral("no Response")});
        });
    };
    // A request made after the wait may still be granted: it is closed,
    // unless its Response came in time and it is one of ours.
    call(session_.get(), m, std::move(onTime), [this](const QDBusMessage& r) {
        // A Response in time may already have stored this handle under an id, so only a grant that
        // is not held is dropped.
        auto hold = holdOf(Backend::portal, r);
        if (hold && !isHeld(*hold)) grantedLate(hold);
    });
}

// Reads the reply's single value as a hold; any other message type or number of arguments gives
// none. The portal gives a non-empty object path, the cookie services an unsigned cookie, and
// logind a valid descriptor, which is shared so that copies of the hold keep it open.
std::optional<DBusPowerAssertions::Hold> DBusPowerAssertions::holdOf(Backend backend, const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return std::nullopt;
    const QVariant& value = reply.arguments().at(0);
    switch (backend) {
        case Backend::portal:
            if (!value.canConvert<QDBusObjectPath>() || value.value<QDBusObjectPath>().path().isEmpty()) return std::nullopt;
            return Hold{Backend::portal, value.value<QDBusObjectPath>().path(), 0, nullptr, nullptr};
        case Backend::powerManagement:
        case Backend::screenSaver:
            if (value.userType() != QMetaType::UInt) return std::nullopt;
            return Hold{backend, {}, value.toUInt(), nullptr, nullptr};
        case Backend::logind: {
            if (!value.canConvert<QDBusUnixFileDescriptor>()) return std::nullopt;
            auto fd = std::make_shared<QDBusUnixFileDescriptor>(value.value<QDBusUnixFileDescriptor>());
            if (!fd->isValid()) return std::nullopt;
            return Hold{Backend::logind, {}, 0, fd, nullptr};
        }
        case Backend::x11ScreenSaver:
            break;
    }
    return std::nullopt;
}

// Undoes a grant whose caller was already answered, so nothing is held that no id accounts for.
void DBusPowerAssertions::grantedLate(const std::optional<Hold>& hold) {
    if (!hold) return;
    log().info("Power assertion granted by %s after the wait, released", backendName(hold->backend));
    drop(*hold);  // logind's descriptor closes as the last copy of the hold goes
}

// Searches every id's holds by back-end, handle and cookie; it is asked about portal holds, which
// differ by their handle.
bool DBusPowerAssertions::isHeld(const Hold& hold) const {
    for (const auto& [id, holds] : held_) {
        for (const auto& h : holds) {
            if (h.backend == hold.backend && h.handle == hold.handle && h.cookie == hold.cookie) return true;
        }
    }
    return false;
}

// Keeps the answer under the request path and subscribes to that object's Response signal, which
// carries a response code and a map of results.
void DBusPowerAssertions::awaitResponse(const QString& handle, Answer answer) {
    awaiting_[handle] = std::move(answer);
    session_.get().connect(Portal::service, handle, Portal::request, QStringLiteral("Response"), QStringLiteral("ua{sv}"), this,
                           SLOT(portalResponse(QDBusMessage)));
}

// Unsubscribes only when an answer was still kept, so the same subscription is never removed
// twice.
void DBusPowerAssertions::stopAwaiting(const QString& handle) {
    if (awaiting_.erase(handle) == 0) return;
    session_.get().disconnect(Portal::service, handle, Portal::request, QStringLiteral("Response"), QStringLiteral("ua{sv}"),
                              this, SLOT(portalResponse(QDBusMessage)));
}

// The answer is taken out before it is called, so a second Response for the same path is ignored.
void DBusPowerAssertions::portalResponse(const QDBusMessage& message) {
    const QString handle = message.path();
    auto it = awaiting_.find(handle);
    if (it == awaiting_.end()) return;
    Answer answer = std::move(it->second);
    stopAwaiting(handle);
    const auto args = message.arguments();
    // A code of 0 is success; a Response with other arguments is treated as a refusal.
    const uint code = args.size() == 2 && args.at(0).userType() == QMetaType::UInt ? args.at(0).toUInt() : 2;
    // The hold's handle is the request path, which drop later closes.
    if (code == 0) return answer(Hold{Backend::portal, handle, 0, nullptr, nullptr}, {});
    answer(std::nullopt, {QStringLiteral("refused by its back-end (response %1)").arg(code)});
}

// Runs once an id's holds are stored: each logind hold gets a read notifier on its descriptor, so
// logind's end going away is noticed.
void DBusPowerAssertions::stored(AssertionID id) {
    for (auto& hold : held_[id]) {
        if (hold.backend != Backend::logind || !hold.fd) continue;
        // We hold the writing end of logind's pipe: it reports an error once
        // the reading end, logind's, is gone.
        hold.peer = std::make_shared<QSocketNotifier>(hold.fd->fileDescriptor(), QSocketNotifier::Read);
        const QDBusUnixFileDescriptor* fd = hold.fd.get();
        QSocketNotifier* peer = hold.peer.get();
        QPointer<DBusPowerAssertions> self(this);
        connect(peer, &QSocketNotifier::activated, this, [self, peer, fd] {
            // Disabled at once so that it cannot fire again while the forget waits for the event
            // loop.
            peer->setEnabled(false);
            // Forgotten outside the notifier's own signal, which the forgetting deletes.
            QTimer::singleShot(0, self, [self, fd] {
                // Matched by the descriptor's address, which stays the same while the hold that
                // owns it remains in held_.
                if (self) self->forgetDead([fd](const Hold& h) { return h.fd.get() == fd; });
            });
        });
    }
}

// Forgets every hold of that back-end, under any id, after its service's owner changed.
void DBusPowerAssertions::holderGone(Backend backend) {
    forgetDead([backend](const Hold& h) { return h.backend == backend; });
}

// Removes the matching holds from every id. The id itself stays in held_, possibly with no holds
// left, so the owner's later release still finds it.
void DBusPowerAssertions::forgetDead(const std::function<bool(const Hold&)>& dead) {
    std::vector<AssertionID> hit;
    for (auto& [id, holds] : held_) {
        if (std::erase_if(holds, dead) > 0) hit.push_back(id);
    }
    // lost is emitted after the loop, so handlers that release ids do not change held_ while it is
    // being walked.
    for (const auto id : hit) {
        log().error("Power assertion lost, %s", "the service that held it went away");
        lost(id);
    }
}

// An unknown or already released id does nothing, as the port allows.
void DBusPowerAssertions::release(AssertionID id) {
    auto it = held_.find(id);
    if (it == held_.end()) return;
    for (const auto& hold : it->second) drop(hold);
    held_.erase(it);
}

void DBusPowerAssertions::drop(const Hold& hold) {
    switch (hold.backend) {
        case Backend::portal:
            session_.get().send(
                QDBusMessage::createMethodCall(Portal::service, hold.handle, Portal::request, QStringLiteral("Close")));
            BusDelivery::mustArrive(session_.get());
            break;
        case Backend::powerManagement:
        case Backend::screenSaver: {
            const auto& s = hold.backend == Backend::powerManagement ? powerManagement : screenSaver;
            auto m = QDBusMessage::createMethodCall(s.service, s.path, s.interface, QStringLiteral("UnInhibit"));
            // The cookie returned by Inhibit names the inhibition to undo.
            m << hold.cookie;
            session_.get().send(m);
            BusDelivery::mustArrive(session_.get());
            break;
        }
        case Backend::logind:
            break;  // the descriptor closes when the last copy of the hold goes
        case Backend::x11ScreenSaver:
            resumeX11ScreenSaver();
            break;
    }
}

// One entry per hold of the id, in the order they were granted; empty for an unknown id.
std::vector<DBusPowerAssertions::Backend> DBusPowerAssertions::backendsOf(AssertionID id) const {
    std::vector<Backend> list;
    if (auto it = held_.find(id); it != held_.end()) {
        for (const auto& hold : it->second) list.push_back(hold.backend);
    }
    return list;
}

bool DBusPowerAssertions::suspendX11ScreenSaver() {
    if (!useX11_) return false;
    xcb_connection_t* c = X11Support::connection();
    if (!c) return false;
    const auto* extension = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (!extension || !extension->present) return false;
    // The server keeps one suspension per client: count our own holds.
    if (x11Suspensions_ == 0) {
        // Only the first counted hold suspends. The checked request turns an error from the server
        // into a failure of this back-end.
        if (auto* error = xcb_request_check(c, xcb_screensaver_suspend_checked(c, 1))) {
            std::free(error);
            return false;
        }
    }
    ++x11Suspensions_;
    return true;
}

void DBusPowerAssertions::resumeX11ScreenSaver() {
    // Resumes only when the last counted hold goes; with nothing counted, it does nothing.
    if (x11Suspensions_ == 0 || --x11Suspensions_ > 0) return;
    if (xcb_connection_t* c = X11Support::connection()) {
        xcb_screensaver_suspend(c, 0);
        xcb_flush(c);
    }
}
