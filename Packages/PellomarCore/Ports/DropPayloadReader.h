#pragma once
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "PellomarCore/Core/DropPayload.h"

class QMimeData;

// Reads what a drag dropped on the icon holds into checked values. Any X
// client can drop, so nothing is taken on trust: file links become absolute
// paths, in canonical folders, of files that exist now (others are dropped;
// the last name is kept, so a dropped link stays the link), other links
// must be well formed with a scheme, and counts and sizes are capped.
namespace DropPayloadReader {
inline constexpr int maxItems = 256;
inline constexpr int maxUrlLength = 8 * 1024;
inline constexpr int maxTextLength = 64 * 1024;  // characters; longer text is cut

DropPayload read(const QMimeData& data);
// The same from a drag's links and plain text.
DropPayload read(const QList<QUrl>& urls, const std::optional<QString>& text);
}  // namespace DropPayloadReader
