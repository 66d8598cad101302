#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

#include "TempDir.h"

// The desktop's settings (GSettings) in a keyfile under a fresh
// XDG_CONFIG_HOME, for a test suite. GIO chooses its backend once per process,
// so a suite sets this up in SetUpTestSuite, before anything opens settings.
class KeyfileSettings {
public:
    KeyfileSettings() : home_(std::make_unique<TempDir>()) {
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home_->path().string()));
    }

    // Runs the gsettings command as a user would, and gives its output.
    static QString gsettings(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("gsettings"), arguments);
        if (!process.waitForFinished(10000)) return QStringLiteral("(gsettings did not finish)");
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    static QString get(const char* schema, const char* key) {
        return gsettings({QStringLiteral("get"), QString::fromLatin1(schema), QString::fromLatin1(key)});
    }

private:
    std::unique_ptr<TempDir> home_;
};
