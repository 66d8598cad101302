#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <map>
#include <optional>

#include "FinderKeysTool/Core/FocusInspector.h"

// The focused element of a program, read through the desktop's accessibility
// bus (AT-SPI over D-Bus: the bus whose address org.a11y.Bus gives on the
// session bus). It keeps only the last element that reported it took the focus
// (its bus name and object path, never its name or text) and, when asked, reads
// that element's role and states, each question bounded to 0.1 seconds. Text
// entries, terminals and spin buttons read as a text field, combo boxes as a
// combo box, an editable element as one with a settable text selection; the
// front window reads as a dialog when the window manager types it so (read
// from X11). Without the accessibility bus, or with the focus in another
// program, the focus reads as unknown, and keys are left alone. Nothing asks
// for the accessibility bus (which starts it on the desktop) until prepare()
// or the first read(): a program whose keys are off never starts it.
class AtspiFocusInspector final : public QObject, public FocusInspector {
    Q_OBJECT
public:
    AtspiFocusInspector();
    ~AtspiFocusInspector() override;

    FocusReadings read(std::int32_t processIdentifier) override;
    void prepare() override;
    // Whether the accessibility bus was reached (shortly after prepare()).
    bool isConnected() const { return connected_; }
    // True until the accessibility bus was asked for and could not be reached.
    bool isAvailable() const override { return connected_ || !failed_; }

private Q_SLOTS:
    void addressArrived(const QString& address);
    void addressFailed();
    void stateChanged(const QDBusMessage& message);

private:
    std::optional<std::int32_t> processOf(const QString& busName);
    std::optional<QDBusMessage> ask(const QDBusMessage& call);

    QString connectionName_;
    bool asked_ = false;
    bool connected_ = false;
    bool failed_ = false;
    QString focusedBusName_;
    QString focusedPath_;
    std::map<QString, std::int32_t> processes_;
};
