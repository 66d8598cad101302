#pragma once
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "LockWhenAwayTool/Core/ScreenLocker.h"
#include "PellomarCore/Linux/ReconnectingBus.h"
#include "PellomarCore/Linux/SystemBus.h"

// Locks the session through the desktop's D-Bus services, trying in turn:
// logind's Session.Lock for our own session (GNOME, KDE, light-locker and
// xss-lock answer its Lock signal), org.freedesktop.ScreenSaver.Lock and
// org.gnome.ScreenSaver.Lock on the session bus.
//
// "Locked or asleep" is read from what the services last told us: logind's
// LockedHint for our session (followed through PropertiesChanged from logind
// only), the screen saver's ActiveChanged, and the display's DPMS level on
// X11 (asked one second and read the next, so no call ever waits).
// Every D-Bus call is asynchronous. The session and the screen savers are
// looked for again at most every few seconds while none was found, since a
// screen saver may start after us. Nothing is asked, and the system bus is
// not opened, before the first call of hasLockFunction, lock or
// isLockedOrAsleep: the tool calls them only once it watches a device.
class LogindScreenLocker final : public QObject, public ScreenLocker {
    Q_OBJECT
public:
    // `system` is the bus logind is on (tests hand a private one).
    LogindScreenLocker(QDBusConnection system, QDBusConnection session, QObject* parent = nullptr);
    // `system` opens the bus logind is on, and `session` the session bus, at their first use.
    LogindScreenLocker(SystemBus::Getter system, ReconnectingBus session, QObject* parent = nullptr);
    ~LogindScreenLocker() override;

    bool hasLockFunction() const override;
    void lock(Completion done) override;
    bool isLockedOrAsleep() const override;

    const QString& sessionPath() const { return sessionPath_; }

private Q_SLOTS:
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void screenSaverActiveChanged(bool active);

private:
    struct Step;
    // At the first use: follows the screen savers and looks for the session.
    void begin() const;
    QDBusConnection& system() const;
    void probe() const;
    void findSession();
    void followSession(const QString& path);
    void tryLock(int step, QStringList errors, Completion done);
    bool dpmsAsleep() const;

    ReconnectingBus system_;
    ReconnectingBus session_;
    mutable bool begun_ = false;
    QString sessionPath_;
    bool lockedHint_ = false;
    bool screenSaverActive_ = false;
    mutable bool screenSaverPresent_ = false;
    mutable qint64 lastProbe_ = 0;
    mutable bool probing_ = false;
    mutable std::optional<unsigned> dpmsCookie_;
    mutable bool dpmsOff_ = false;
};
