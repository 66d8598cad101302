// Saves pictures of the Lock when away views in a folder, for a person to look
// at: status.png (the panel's status line and switch), main.png,
// main-none.png (no device chosen, Bluetooth missing), settings.png,
// settings-long-name.png (a 248-byte device name in a 720-point page) and
// problem.png, and fails when one of them is blank.
// The same pictures in Dutch and French go to its subfolders nl/ and fr/.
#include <QApplication>
#include <QLocale>

#include "LockToolFixture.h"
#include "ViewShots.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto shots = ViewShots::folderFromArguments(argc, argv, "lock-when-away-shots");
    if (!shots) return 2;
    const bool ok = ViewShots::inEachLanguage(*shots, [](const QDir& folder) {
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        using ViewShots::save;
        bool ok = true;

        LockToolFixture on;
        on.watching("00000000-0000-0000-0000-000000000001", "Anna's phone");
        on.bluetooth.latest->advertise("00000000-0000-0000-0000-000000000001", -50);
        ok &= save(*ViewShots::panelRow(*on.tool), folder, "status.png");
        ok &= save(*adoptView(on.tool->makeMain()), folder, "main.png");
        {
            auto settings = std::unique_ptr<QWidget>(adoptView(on.tool->makeSettings()));
            settings->show();
            auto& central = *on.bluetooth.latest;
            central.pair({{"00000000-0000-0000-0000-000000000002", "Bob's watch", PairedDeviceKind::watch}});
            central.advertise("00000000-0000-0000-0000-000000000002", -45);
            ok &= save(*settings, folder, "settings.png");
        }
        {
            LockToolFixture longName;
            longName.watching("00000000-0000-0000-0000-000000000003", std::string(248, 'W'));
            auto settings = std::unique_ptr<QWidget>(adoptView(longName.tool->makeSettings()));
            ok &= save(*settings, folder, "settings-long-name.png", QSize(720, 0));
        }

        LockToolFixture none;
        none.authorizer.value = BluetoothAuthorization::denied;
        none.make().start();
        none.tool->controller().setOn(true);
        ok &= save(*adoptView(none.tool->makeMain()), folder, "main-none.png");
        ok &= save(*ViewShots::panelRow(*none.tool), folder, "problem.png");
        return ok;
    });
    return ok ? 0 : 1;
}
