/*
 * Checks that the fixture's QtImageEncoder, handed by pointer to templateData, BlankImage::encode
 * and FileCreator::create, yields blank PNG and JPEG images that decode as opaque white 1920×1080,
 * that an unsupported type fails as couldNotWrite, and that new files get "New image" names.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "NewFileTool/Core/BlankImage.h"
#include "NewFileTool/Core/FileCreator.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Testing/FileKinds.h"
#include "PellomarCore/Core/FileSystem.h"
#include "PellomarCore/Linux/QtImageEncoder.h"
#include "TempDir.h"

namespace {

class QtBlankImages : public ::testing::Test {
protected:
    QtImageEncoder encoder;
};

// An ASSERT failing here returns only from this helper, but gtest still marks the calling test as
// failed.
void expectWhite1920x1080(const std::string& bytes, const char* format) {
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), format));
    ASSERT_EQ(image.width(), 1920);
    ASSERT_EQ(image.height(), 1080);
    EXPECT_FALSE(image.hasAlphaChannel());
    // Converting to RGB32 gives one 32-bit pixel layout whatever format the decoder chose, so the
    // scan below can read each line as QRgb values.
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // RGB32 keeps 0xFF in the top byte, so the mask compares only the three colour bytes.
            ASSERT_EQ(line[x] & 0xFFFFFFu, 0xFFFFFFu) << format << " pixel " << x << "," << y;
        }
    }
}

TEST_F(QtBlankImages, PngAndJpegDecodeTo1920x1080White) {
    const auto png = kindWithID("png").templateData(&encoder);
    ASSERT_TRUE(png);
    // A PNG signature holds the letters "PNG" at offsets 1 to 3.
    EXPECT_EQ(png->substr(1, 3), "PNG");
    expectWhite1920x1080(*png, "PNG");

    const auto jpeg = kindWithID("jpg").templateData(&encoder);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(static_cast<unsigned char>((*jpeg)[0]), 0xFFu);
    EXPECT_EQ(static_cast<unsigned char>((*jpeg)[1]), 0xD8u);
    expectWhite1920x1080(*jpeg, "JPEG");
}

TEST_F(QtBlankImages, UnknownTypesFailAsCouldNotWrite) {
    const auto tiff = BlankImage::encode(&encoder, "public.tiff", {});
    ASSERT_FALSE(tiff);
    EXPECT_EQ(tiff.error(), NewFileError::couldNotWrite);
}

TEST_F(QtBlankImages, ANewImageFileOpensAsAWhiteImage) {
    TempDir dir;
    auto created = FileCreator::create(kindWithID("png"), dir.path(), &encoder);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->filename(), "New image.png");
    // The read is capped at 1 << 24 bytes; value_or("") turns a failed read into a failed load
    // inside the helper.
    expectWhite1920x1080(FileSystem::readFile(*created, 1 << 24).value_or(""), "PNG");
    auto second = FileCreator::create(kindWithID("jpg"), dir.path(), &encoder);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filename(), "New image.jpg");
}

}  // namespace
