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
    QUrl plain(url);
    plain.setHost(QString());  // "localhost" would otherwise read as a network path
    const QString local = plain.toLocalFile();
    if (local.isEmpty() || local.contains(QChar(u'\0'))) return {};
    const std::filesystem::path path(local.toStdString());
    if (!path.is_absolute()) return {};
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(path, ec);
    if (ec || canonical.empty()) return {};
    return canonical.string();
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
