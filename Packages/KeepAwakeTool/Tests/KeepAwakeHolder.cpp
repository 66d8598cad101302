// Keeps the computer awake through the real Keep awake tool and its D-Bus
// adapter, prints "on" once the desktop holds the inhibit, and waits to be
// ended. The desktop tests kill it to see that nothing outlives it; its
// idle cost while on is measured with it too.
#include <QApplication>
#include <cstdio>

#include "RealKeepAwake.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    RealKeepAwake real;
    KeepAwakeTool& tool = real.tool;
    auto subscription = tool.stateChanged.connect([&tool] {
        std::printf("%s\n", tool.controller().isOn() ? "on" : tool.controller().problem() ? "refused" : "off");
        std::fflush(stdout);
    });
    // "--minutes N" keeps it awake for a period with an end, which ticks.
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--minutes"));
    if (at >= 0 && at + 1 < args.size()) {
        tool.controller().turnOn(args.at(at + 1).toInt());
    } else {
        tool.controller().turnOn();
    }
    return QApplication::exec();
}
