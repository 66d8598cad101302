#include "NewFileTool/Core/BlankImage.h"

namespace BlankImage {

namespace {
void appendBigEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}
}  // namespace

NewFileResult<std::string> encode(const ImageEncoder* encoder, const std::string& contentType,
                                  const ImageEncoder::Properties& properties) {
    if (!encoder) return NewFileError::couldNotWrite;
    ImageEncoder::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    // Opaque white: every component 255, the unused fourth byte too.
    bitmap.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0xFF);
    auto bytes = encoder->encode(bitmap, contentType, properties);
    if (!bytes || bytes->empty()) return NewFileError::couldNotWrite;
    return std::move(*bytes);
}

std::string psd() {
    constexpr int channels = 3;
    constexpr int runLength = 128;
    // One PackBits row of 1920 white bytes: runs of 128, each a header byte of
    // 1 - 128 (0x81) followed by the repeated value.
    std::string row;
    for (int left = width; left > 0; left -= runLength) {
        const int run = left < runLength ? left : runLength;
        row.push_back(static_cast<char>(static_cast<std::uint8_t>(1 - run)));
        row.push_back(static_cast<char>(0xFF));
    }
    const int rows = channels * height;

    std::string out;
    out.reserve(40 + static_cast<std::size_t>(rows) * (2 + row.size()));
    out += "8BPS";
    appendBigEndian(out, 1, 2);         // version
    out.append(6, '\0');                // reserved
    appendBigEndian(out, channels, 2);  // channels
    appendBigEndian(out, height, 4);
    appendBigEndian(out, width, 4);
    appendBigEndian(out, 8, 2);  // bits per channel
    appendBigEndian(out, 3, 2);  // RGB colour mode
    appendBigEndian(out, 0, 4);  // colour mode data: empty
    appendBigEndian(out, 0, 4);  // image resources: empty
    appendBigEndian(out, 0, 4);  // layer and mask information: empty
    appendBigEndian(out, 1, 2);  // RLE compression
    for (int i = 0; i < rows; ++i) appendBigEndian(out, static_cast<std::uint32_t>(row.size()), 2);
    for (int i = 0; i < rows; ++i) out += row;
    return out;
}

std::string svg() {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
           "\">\n"
           "  <rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
           "</svg>\n";
}

}  // namespace BlankImage
