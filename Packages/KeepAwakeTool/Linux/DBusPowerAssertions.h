#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "KeepAwakeTool/Core/PowerAssertionProvider.h"
#include "PellomarCore/Linux/ReconnectingBus.h"
#include "PellomarCore/Linux/SystemBus.h"

// Keeps the computer awake through the desktop's inhibit services over
// D-Bus, trying them in order until one holds:
//   1. the desktop portal's Inhibit (suspend; suspend and idle for the screen),
//   2. PowerManagement.Inhibit for the system and ScreenSaver.Inhibit for the screen,
//   3. logind's "idle" inhibitor for the system (never its "sleep" lock, which
//      would also stop a suspend the user asks for), and the X server's
//      screen-saver suspension for the screen.
// Each of our ids maps to what the services handed out (a portal request, a
// cookie, a file descriptor). Session-bus inhibits and logind descriptors end
// with the connection, so nothing outlives the program, even when it is killed.
// Calls never block: each waits at most `timeout` for its answer in the event
// loop, and a service that errs or stays silent makes the next one be tried.
// A service that grants an inhibit after that wait has its grant let go as
// soon as the answer arrives: no hold is kept that no assertion shows. Such a
// late answer is waited for up to `lateAnswerWait` (a minute): a service that
// keeps its name but never answers leaves no call pending for longer.
// A request is refused only when every way failed; the log names the D-Bus errors.
//
// The portal answers Inhibit with a request object at once and says later,
// in the request's Response signal, whether its back-end holds the inhibit
// (0) or refused it (anything else; the GTK back-end refuses all but idle
// outside GNOME). Only a Response of 0 counts as held.
//
// An inhibit ends with the service that holds it. The services' bus names are
// watched, and logind's descriptor too (its reading end closes when logind
// goes): when one goes away or changes owner, its holds are dropped without a
// word to the new owner and `lost` tells the owner of the assertion.
//
// Nothing is asked of either bus before the first acquire: the services are
// watched from then on, and the system bus (logind's) is opened when logind
// is first tried.
class DBusPowerAssertions final : public QObject, public PowerAssertionProvider {
    Q_OBJECT
public:
    enum class Backend { portal, powerManagement, screenSaver, logind, x11ScreenSaver };
    static constexpr std::chrono::milliseconds defaultTimeout{3000};
    static constexpr std::chrono::milliseconds defaultLateAnswerWait{60000};

    // The session bus and the system bus, opened when logind is first tried.
    DBusPowerAssertions();
    DBusPowerAssertions(QDBusConnection session, QDBusConnection system, std::chrono::milliseconds timeout = defaultTimeout,
                        bool useX11 = true, std::chrono::milliseconds lateAnswerWait = defaultLateAnswerWait);
    DBusPowerAssertions(QDBusConnection session, SystemBus::Getter system, std::chrono::milliseconds timeout = defaultTimeout,
                        bool useX11 = true, std::chrono::milliseconds lateAnswerWait = defaultLateAnswerWait);
    DBusPowerAssertions(ReconnectingBus session, SystemBus::Getter system, std::chrono::milliseconds timeout = defaultTimeout,
                        bool useX11 = true, std::chrono::milliseconds lateAnswerWait = defaultLateAnswerWait);
    ~DBusPowerAssertions() override;

    void acquire(PowerAssertionKind kind, const std::string& reason, Completion done) override;
    void release(AssertionID id) override;

    // The services that hold an assertion now, in the order they were taken.
    std::vector<Backend> backendsOf(AssertionID id) const;

private Q_SLOTS:
    void portalResponse(const QDBusMessage& message);

private:
    struct Hold {
        Backend backend;
        QString handle;                               // portal request
        uint cookie = 0;                              // PowerManagement, ScreenSaver
        std::shared_ptr<QDBusUnixFileDescriptor> fd;  // logind
        std::shared_ptr<QSocketNotifier> peer;        // logind's end of fd going away; after fd, so it goes first
    };
    using Answer = std::function<void(std::optional<Hold>, QStringList errors)>;
    using Reply = std::function<void(const QDBusMessage&)>;

    void tryInOrder(std::vector<Backend> backends, std::size_t index, bool withScreen, QString reason, QStringList errors,
                    Answer answer);
    void attempt(Backend backend, bool withScreen, const QString& reason, Answer answer);
    // Calls `message` and hands its answer to `reply`, or an error when none
    // came within the wait; an answer after the wait, up to lateAnswerWait, goes to `late`.
    void call(QDBusConnection& bus, const QDBusMessage& message, Reply reply, Reply late = {});
    // What a service's answer to Inhibit grants, if anything.
    static std::optional<Hold> holdOf(Backend backend, const QDBusMessage& reply);
    // Lets go of what a service granted after the wait, when the request had
    // already counted as failed.
    void grantedLate(const std::optional<Hold>& hold);
    bool isHeld(const Hold& hold) const;
    void fail(const QString& error, Answer answer);
    void attemptPortal(bool withScreen, const QString& reason, Answer answer);
    void awaitResponse(const QString& handle, Answer answer);
    void stopAwaiting(const QString& handle);
    void drop(const Hold& hold);
    // Watches the services' owners on `bus` from now on.
    void watch(const QStringList& services, QDBusConnection& bus);
    // The system bus, opened and its holder watched at the first call.
    QDBusConnection& system();
    void holderGone(Backend backend);
    void stored(AssertionID id);
    // Forgets the holds that `dead` picks, without dropping them, and tells
    // the owners of their assertions.
    void forgetDead(const std::function<bool(const Hold&)>& dead);
    bool suspendX11ScreenSaver();
    void resumeX11ScreenSaver();

    ReconnectingBus session_;
    ReconnectingBus system_;
    bool watchingSession_ = false;
    int timeoutMs_;
    int lateAnswerWaitMs_;
    bool useX11_;
    int x11Suspensions_ = 0;
    std::map<AssertionID, std::vector<Hold>> held_;
    AssertionID next_ = 1;
    // Portal requests waiting for their Response, by request path.
    std::map<QString, Answer> awaiting_;
    unsigned tokens_ = 0;
};
