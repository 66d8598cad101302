#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The system's image encoder: turns a bitmap into the bytes of an image file of
// a given content type. Implemented on Linux with Qt's image writers; tests use
// a fake. Encoders may be called from any thread.
class ImageEncoder {
public:
    // A bitmap of 8-bit sRGB pixels, four bytes per pixel in the order red,
    // green, blue and an unused fourth byte (no transparency), rows packed.
    struct Bitmap {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> pixels;
    };
    // Image-destination properties by name, such as lossyCompressionQuality.
    using Properties = std::map<std::string, double>;

    // Content types the encoders know.
    static constexpr const char* png = "public.png";
    static constexpr const char* jpeg = "public.jpeg";
    // Quality of a lossy encoding, from 0 (smallest) to 1 (best).
    static constexpr const char* lossyCompressionQuality = "lossyCompressionQuality";

    virtual ~ImageEncoder() = default;
    // The encoded file, or none when the type is unknown or encoding failed.
    virtual std::optional<std::string> encode(const Bitmap& bitmap, const std::string& contentType,
                                              const Properties& properties) const = 0;
};
