/*
 * Puts files on the clipboard as a cut, in two formats built from the same addresses.
 */
#include "NewFileTool/Linux/QtFileClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::string QtFileClipboard::uri(const std::filesystem::path& path) {
    const QByteArray bytes = QByteArray::fromStdString(path.string());
    return "file://" + bytes.toPercentEncoding("/").toStdString();
}

void QtFileClipboard::putCut(const std::vector<std::filesystem::path>& items) {
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    QByteArray gnome("cut");
    QByteArray uriList;
    for (const auto& item : items) {
        const QByteArray address = QByteArray::fromStdString(uri(item));
        // One format is "cut" followed by one address per line. The uri list ends each address
        // with CRLF.
        gnome += '\n' + address;
        uriList += address + "\r\n";
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    data->setData(QStringLiteral("text/uri-list"), uriList);
    clipboard->setMimeData(data);
}
