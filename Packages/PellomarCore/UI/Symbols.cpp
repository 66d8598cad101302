#include "PellomarCore/UI/Symbols.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "PellomarCore/Core/Bundle.h"

namespace {
// Symbol names come from tools; only plain dotted names are looked up, so a
// name can never reach outside the bundle's symbol folder.
bool isPlainName(const QString& name) {
    if (name.isEmpty() || name.size() > 100 || name.startsWith(u'.') || name.contains(QLatin1String(".."))) return false;
    for (QChar c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                        c == u'-' || c == u'_';
        if (!ok) return false;
    }
    return true;
}

QString symbolPath(const QString& name) {
    if (!isPlainName(name)) return {};
    const auto path = Bundle::module("PellomarCore").resource("symbols/" + name.toStdString() + ".svg");
    return QString::fromStdString(path.string());
}
}  // namespace

namespace Symbols {
bool exists(const QString& name) {
    const QString path = symbolPath(name);
    return !path.isEmpty() && QFile::exists(path);
}

QImage image(const QString& name, QSize size, const QColor& colour, qreal devicePixelRatio) {
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(devicePixelRatio);
    const QString path = symbolPath(name);
    if (path.isEmpty() || !QFile::exists(path)) return out;
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return out;

    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keep the symbol's proportions, centred in the asked size.
    QSizeF natural = renderer.viewBoxF().size();
    if (natural.isEmpty()) natural = QSizeF(size);
    const QSizeF fitted = natural.scaled(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target(QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted);
    renderer.render(&painter, target);
    // Tint: keep the drawn shape's coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), colour);
    return out;
}

QPixmap pixmap(const QString& name, QSize size, const QColor& colour, qreal devicePixelRatio) {
    return QPixmap::fromImage(image(name, size, colour, devicePixelRatio));
}
}  // namespace Symbols
