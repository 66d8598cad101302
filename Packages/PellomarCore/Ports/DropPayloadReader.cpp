#include "PellomarCore/Ports/DropPayloadReader.h"

#include <QMimeData>
#include <filesystem>
#include <system_error>

namespace {
bool hasControlCharacters(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    }
    return false;
}

std::optional<std::string> checkedFilePath(const QUrl& url) {
    // Only files of this machine: a host other than none or "localhost" names another one.
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) return {};
    if (url.hasQuery() || url.hasFragment()) return {};
    // The path's own bytes: a name that is not UTF-8 comes percent-encoded and
    // reaches the file system as it is on disk.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty() || bytes.contains('\0')) return {};
    std::filesystem::path path = std::filesystem::path(bytes.toStdString()).lexically_normal();
    if (!path.is_absolute()) return {};
    if (!path.has_filename()) path = path.parent_path();  // a folder's trailing slash
    // The folders on the way are resolved; the last name stays as dropped, so a
    // dropped link is parked as the link, under its own name.
    std::error_code ec;
    const auto folder = std::filesystem::canonical(path.parent_path(), ec);
    if (ec || folder.empty()) return {};
    const auto checked = path.has_filename() ? folder / path.filename() : folder;
    if (!std::filesystem::exists(checked, ec)) return {};
    return checked.string();
}

std::optional<std::string> checkedLink(const QUrl& url) {
    if (!url.isValid() || url.isRelative() || url.scheme().isEmpty()) return {};
    const QString text = url.toString(QUrl::FullyEncoded);
    if (text.isEmpty() || text.size() > DropPayloadReader::maxUrlLength || hasControlCharacters(text)) return {};
    return text.toStdString();
}
}  // namespace

namespace DropPayloadReader {
DropPayload read(const QList<QUrl>& urls, const std::optional<QString>& text) {
    DropPayload payload;
    int seen = 0;
    for (const QUrl& url : urls) {
        if (++seen > maxItems) break;
        if (url.toString(QUrl::FullyEncoded).size() > maxUrlLength) continue;
        if (url.isLocalFile() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
            if (auto path = checkedFilePath(url)) payload.filePaths.push_back(*path);
        } else if (auto link = checkedLink(url)) {
            payload.urls.push_back(*link);
        }
    }
    if (text && !text->isEmpty()) {
        QString cut = text->left(maxTextLength);
        // Do not split a surrogate pair at the cut.
        if (!cut.isEmpty() && cut.size() < text->size() && cut.back().isHighSurrogate()) cut.chop(1);
        payload.text = cut.toStdString();
    }
    return payload;
}

DropPayload read(const QMimeData& data) {
    QList<QUrl> urls;
    if (data.hasUrls()) urls = data.urls();
    std::optional<QString> text;
    // Qt counts links as text too; only a drag that offers text itself gives text.
    bool offersText = false;
    for (const QString& format : data.formats()) {
        if (format.startsWith(QLatin1String("text/plain"))) offersText = true;
    }
    if (offersText) text = data.text();
    return read(urls, text);
}
}  // namespace DropPayloadReader
