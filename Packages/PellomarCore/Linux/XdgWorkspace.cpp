/*
 * Queries and uses the desktop's handlers for link schemes and file types. Queries run xdg-mime as
 * a child process and wait for it, up to the time limit plus one second for a kill. Links open
 * through Qt's desktop services. A desktop entry is started by parsing its Exec line into an
 * argument list for a detached process.
 */
#include "PellomarCore/Linux/XdgWorkspace.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include "PellomarCore/Core/DesktopEntry.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Core/Log.h"

namespace {
constexpr int queryLimitMs = 10000;

// Allows only lowercase letters, digits, '+', '-' and '.', 1 to 32 of them, so the scheme goes
// into the MIME type name as it is; "HTTPS" or "my scheme" are refused without running xdg-mime.
bool isPlainScheme(const std::string& scheme) {
    if (scheme.empty() || scheme.size() > 32) return false;
    for (char c : scheme) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
    }
    return true;
}

// Whether xdg-mime names a default program for `type`.
bool hasDefaultProgram(const QString& type) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty()) return false;
    QProcess process;
    process.start(tool, {QStringLiteral("query"), QStringLiteral("default"), type});
    // xdg-mime is a script that starts several programs: on a busy machine
    // it takes seconds, so the limit is generous (the caller is a worker).
    if (!process.waitForFinished(queryLimitMs)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // Both a zero exit and a non-blank answer are needed; an empty answer means no default program
    // is set.
    return process.exitCode() == 0 && !process.readAllStandardOutput().trimmed().isEmpty();
}
}  // namespace

bool XdgWorkspace::hasHandler(const std::string& scheme) const {
    return isPlainScheme(scheme) && hasDefaultProgram(QStringLiteral("x-scheme-handler/") + QString::fromStdString(scheme));
}

bool XdgWorkspace::opensType(const std::string& mimeType) const {
    return hasDefaultProgram(QString::fromStdString(mimeType));
}

bool XdgWorkspace::open(const std::string& url) {
    // StrictMode makes Qt reject a malformed URL instead of correcting it, so only well-formed
    // links are handed to the desktop.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

bool XdgWorkspace::launch(const std::string& desktopEntryPath) {
    // Any failure along the chain (unreadable file, no main group, no Exec key, unparsable Exec)
    // ends in the one error below.
    const auto text = FileSystem::readFile(desktopEntryPath, 64 * 1024);
    const auto keys = text ? DesktopEntry::mainGroup(*text) : std::nullopt;
    const auto arguments = (keys && keys->count("Exec")) ? DesktopEntry::parseExec(keys->at("Exec")) : std::nullopt;
    if (!arguments || arguments->empty()) {
        Log(LogCategory::tools).error("Cannot start the program of %s", desktopEntryPath);
        return false;
    }
    QStringList rest;
    // The first parsed word is the program and the rest are its arguments; startDetached leaves
    // the child running on its own after this call returns.
    for (std::size_t i = 1; i < arguments->size(); ++i) rest << QString::fromStdString((*arguments)[i]);
    return QProcess::startDetached(QString::fromStdString(arguments->front()), rest);
}
