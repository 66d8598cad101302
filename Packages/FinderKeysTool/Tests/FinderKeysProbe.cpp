// The Finder keys over the real ports, for the desktop lane's run against a
// real Nautilus: installs the tap, says "ready" once the file manager is in
// front and the accessibility bus is reached, then the focus as the tap reads
// it whenever that changes, and runs for the seconds given.
//   finder-keys-probe SECONDS
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FinderKeysTool/Core/FinderKeyTap.h"
#include "FinderKeysTool/Linux/AtspiFocusInspector.h"
#include "FinderKeysTool/Linux/X11FrontApplications.h"
#include "FinderKeysTool/Linux/X11KeyTap.h"
#include "PellomarCore/Linux/QtScheduler.h"

namespace {

// Writes what each focus question read, for the script's log.
class LoggingFocus final : public FocusInspector {
public:
    explicit LoggingFocus(FocusInspector& inner) : inner_(inner) {}
    FocusReadings read(std::int32_t processIdentifier) override {
        const FocusReadings r = inner_.read(processIdentifier);
        std::printf("focus readable=%d role=%s editable=%d window=%s\n", r.focusReadable, r.role.value_or("-").c_str(),
                    r.selectedTextRangeSettable.value_or(false), r.windowSubrole.value_or("-").c_str());
        std::fflush(stdout);
        return r;
    }
    bool isAvailable() const override { return inner_.isAvailable(); }
    void prepare() override { inner_.prepare(); }

private:
    FocusInspector& inner_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    QtScheduler scheduler;
    X11KeyTap keys(scheduler);
    XcbClient x11;
    X11FrontApplications front(x11);
    AtspiFocusInspector focus;
    LoggingFocus logged(focus);
    FinderKeyTap tap({keys, front, logged});
    if (!tap.install()) {
        std::puts("refused");
        return 1;
    }
    // "ready" once the file manager is in front and the accessibility bus is
    // reached; then, each time it changes, the focus as the tap would read it
    // now, so the script can wait until the tap knows the focus it acts on.
    QTimer poll;
    bool ready = false;
    std::string last;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!tap.finderPID() || !focus.isConnected()) return;
        if (!ready) {
            std::printf("ready %d\n", *tap.finderPID());
            ready = true;
        }
        const FocusReadings r = focus.read(*tap.finderPID());
        const std::string now = "now readable=" + std::to_string(r.focusReadable) + " role=" + r.role.value_or("-") +
                                " editable=" + std::to_string(r.selectedTextRangeSettable.value_or(false));
        if (now != last) std::printf("%s\n", now.c_str());
        last = now;
        std::fflush(stdout);
    });
    poll.start(100);
    QTimer::singleShot(std::atoi(argv[1]) * 1000, &app, &QApplication::quit);
    return app.exec();
}
