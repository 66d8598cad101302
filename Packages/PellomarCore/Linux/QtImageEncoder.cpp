/*
 * Wraps the bitmap's bytes in a QImage without copying them, and lets Qt's PNG or JPEG writer fill
 * an in-memory buffer.
 */
#include "PellomarCore/Linux/QtImageEncoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

std::optional<std::string> QtImageEncoder::encode(const Bitmap& bitmap, const std::string& contentType,
                                                  const Properties& properties) const {
    const char* format = contentType == png ? "png" : contentType == jpeg ? "jpeg" : nullptr;
    // Rejects other types and any bitmap whose byte count is not width × height × 4; e.g. 2×3
    // needs exactly 24 bytes.
    if (!format || bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height * 4) {
        return std::nullopt;
    }
    // The bitmap's layout is Qt's RGBX8888: red, green, blue, unused byte.
    const QImage image(bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.width * 4, QImage::Format_RGBX8888);
    if (image.isNull()) return std::nullopt;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, format);
    if (const auto q = properties.find(lossyCompressionQuality); q != properties.end()) {
        // A quality of 0.85 becomes 85; values outside 0 to 1 are clamped first.
        writer.setQuality(static_cast<int>(std::lround(std::clamp(q->second, 0.0, 1.0) * 100)));
    }
    // PNG and JPEG carry no transparency here: the image is opaque.
    if (!writer.write(contentType == jpeg ? image.convertToFormat(QImage::Format_RGB32) : image)) return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
