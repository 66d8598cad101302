// One start of the program, as far as the single-instance check goes. It waits
// until the descriptor <barrier> reaches its end (so that several starts check
// at the same moment), then ends at
// once with 3 when it handed over to a running instance; as the one instance,
// waits for `<count>` reopen requests and ends with 0 (or with 1 when they do
// not all come within ten seconds). A third argument lowers its limit of open
// descriptors to that number.
#include <sys/resource.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>

#include "PellomarCore/Linux/SingleInstance.h"

int main(int argc, char** argv) {
    if (argc == 4) {
        const rlimit limit{rlim_t(std::atoi(argv[3])), rlim_t(std::atoi(argv[3]))};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    }
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) return 2;
    const int expected = std::atoi(argv[1]);
    char byte;
    while (::read(std::atoi(argv[2]), &byte, 1) > 0) {
    }
    SingleInstance instance(QStringLiteral("probe"));
    if (instance.handOverToRunningInstance()) return 3;
    int reopened = 0;
    instance.onReopenRequest([&] {
        if (++reopened == expected) QCoreApplication::exit(0);
    });
    if (expected == 0) return 0;
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec();
}
