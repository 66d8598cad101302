#pragma once
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <memory>

// A stand-in for the desktop's inhibit services on the test's session bus,
// on a connection of its own: the portal's Inhibit (with Request.Close),
// org.freedesktop.ScreenSaver and org.freedesktop.PowerManagement.Inhibit.
// It can stand in for logind's Inhibit too, handing out the writing end of a
// pipe whose closing ends the inhibitor, as logind does.
// Like the real services, it ends every inhibit of a client whose
// connection goes away. Each service can answer, answer with an error, or
// stay silent; the portal can also take the request and then refuse it in
// its Response, as its GTK back-end does outside GNOME. A late service
// grants what it is asked, as a busy one does, but only after `lateBy`.
class FakeInhibitService final : public QDBusVirtualObject {
public:
    enum class Service { portal, screenSaver, powerManagement, logind };
    enum class Mode { answer, error, silent, refuse, late };

    struct Inhibit {
        Service service;
        QString sender;
        uint flags = 0;  // the portal's flags
        QString reason;
        QString handle;  // the portal's request path
        uint cookie = 0;
        int pipe = -1;  // logind's reading end
    };

    explicit FakeInhibitService(const QString& connectionName, int lateBy = 1000);
    ~FakeInhibitService() override;

    // Takes the service's well-known name on the bus.
    bool provide(Service service, Mode mode = Mode::answer);

    // The inhibits held now (a logind inhibitor until its caller closes its end).
    QList<Inhibit> inhibits();
    int calls() const { return calls_; }
    // How many late answers have been sent.
    int lateAnswers() const { return lateAnswers_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void respond(const QDBusMessage& message, const QDBusConnection& connection, Service service, Mode mode);
    void forget(const QString& sender);
    QDBusConnection bus_;
    QString name_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    QMap<Service, Mode> modes_;
    QList<Inhibit> inhibits_;
    uint nextCookie_ = 100;
    int calls_ = 0;
    int lateBy_;
    int lateAnswers_ = 0;
};
