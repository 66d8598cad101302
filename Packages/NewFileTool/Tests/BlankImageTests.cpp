#include <gtest/gtest.h>

#include "NewFileTool/Core/BlankImage.h"

namespace {

unsigned byteAt(const std::string& s, std::size_t i) {
    return static_cast<unsigned char>(s.at(i));
}

TEST(BlankImage, PhotoshopDocumentHasTheHeaderRowCountsAndRunsOfAWhiteImage) {
    const std::string psd = BlankImage::psd();
    ASSERT_EQ(psd.size(), 6520u + 97200u);
    EXPECT_EQ(psd.substr(0, 4), "8BPS");
    const unsigned char header[] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0x04, 0x38, 0, 0, 0x07, 0x80,
                                    0, 8, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0, 0, 0,    1};
    for (std::size_t i = 0; i < sizeof header; ++i) EXPECT_EQ(byteAt(psd, 4 + i), header[i]) << "at " << 4 + i;
    for (std::size_t i = 40; i < 6520; i += 2) {
        ASSERT_EQ(byteAt(psd, i), 0u) << "count at " << i;
        ASSERT_EQ(byteAt(psd, i + 1), 30u) << "count at " << i;
    }
    for (std::size_t i = 6520; i < psd.size(); i += 2) {
        ASSERT_EQ(byteAt(psd, i), 0x81u) << "run at " << i;
        ASSERT_EQ(byteAt(psd, i + 1), 0xFFu) << "run at " << i;
    }
}

TEST(BlankImage, SvgIsTheFixedFourLineDrawing) {
    const std::string svg = BlankImage::svg();
    EXPECT_EQ(svg.size(), 190u);
    EXPECT_EQ(svg,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1920\" height=\"1080\" viewBox=\"0 0 1920 1080\">\n"
              "  <rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
              "</svg>\n");
}

class RecordingEncoder final : public ImageEncoder {
public:
    mutable Bitmap lastBitmap;
    mutable std::string lastType;
    mutable Properties lastProperties;
    bool fail = false;
    std::optional<std::string> encode(const Bitmap& bitmap, const std::string& contentType,
                                      const Properties& properties) const override {
        lastBitmap = bitmap;
        lastType = contentType;
        lastProperties = properties;
        if (fail) return std::nullopt;
        return "encoded:" + contentType;
    }
};

TEST(BlankImage, EncodeHandsAWhiteOpaqueBitmapToTheEncoderAndFailsWithoutOne) {
    auto none = BlankImage::encode(nullptr, ImageEncoder::png, {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), NewFileError::couldNotWrite);

    auto encoder = std::make_shared<RecordingEncoder>();
    auto bytes = BlankImage::encode(encoder.get(), ImageEncoder::jpeg, {{ImageEncoder::lossyCompressionQuality, 0.9}});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "encoded:public.jpeg");
    EXPECT_EQ(encoder->lastBitmap.width, 1920);
    EXPECT_EQ(encoder->lastBitmap.height, 1080);
    ASSERT_EQ(encoder->lastBitmap.pixels.size(), 1920u * 1080u * 4u);
    EXPECT_EQ(std::count(encoder->lastBitmap.pixels.begin(), encoder->lastBitmap.pixels.end(), 0xFF),
              static_cast<long>(encoder->lastBitmap.pixels.size()));

    encoder->fail = true;
    auto failed = BlankImage::encode(encoder.get(), ImageEncoder::png, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), NewFileError::couldNotWrite);
}

}  // namespace
