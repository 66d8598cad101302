/*
 * Parses the version text that Qt gives for the running system into the updater's version form.
 */
#include "PellomarUpdater/Linux/SystemVersion.h"

#include <QString>
#include <QSysInfo>

Updater::SystemVersion runningSystemVersion() {
    return Updater::systemVersion(QSysInfo::productVersion().toStdString());
}
