#pragma once
#include "PellomarCore/Core/ImageEncoder.h"

// Encodes bitmaps with Qt's image writers: PNG without options, JPEG with
// the quality given as lossyCompressionQuality (0 to 1). Safe on any thread.
class QtImageEncoder final : public ImageEncoder {
public:
    std::optional<std::string> encode(const Bitmap& bitmap, const std::string& contentType,
                                      const Properties& properties) const override;
};
