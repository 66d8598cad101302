#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "NewFileTool/Core/BlankImage.h"
#include "NewFileTool/Core/FileCreator.h"
#include "NewFileTool/Core/FileKind.h"
#include "NewFileTool/Linux/QtImageEncoder.h"
#include "PellomarCore/Core/FileSystem.h"
#include "TempDir.h"

namespace {

class QtBlankImages : public ::testing::Test {
protected:
    void SetUp() override { BlankImage::useEncoder(std::make_shared<QtImageEncoder>()); }
    void TearDown() override { BlankImage::useEncoder(nullptr); }
};

void expectWhite1920x1080(const std::string& bytes, const char* format) {
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), format));
    ASSERT_EQ(image.width(), 1920);
    ASSERT_EQ(image.height(), 1080);
    EXPECT_FALSE(image.hasAlphaChannel());
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(line[x] & 0xFFFFFFu, 0xFFFFFFu) << format << " pixel " << x << "," << y;
        }
    }
}

TEST_F(QtBlankImages, PngAndJpegDecodeTo1920x1080White) {
    const auto png = FileKind::png().templateData();
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(1, 3), "PNG");
    expectWhite1920x1080(*png, "PNG");

    const auto jpeg = FileKind::jpeg().templateData();
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(static_cast<unsigned char>((*jpeg)[0]), 0xFFu);
    EXPECT_EQ(static_cast<unsigned char>((*jpeg)[1]), 0xD8u);
    expectWhite1920x1080(*jpeg, "JPEG");
}

TEST_F(QtBlankImages, JpegIsWrittenAtQuality90) {
    QImage white(1920, 1080, QImage::Format_RGB32);
    white.fill(Qt::white);
    const auto encodeAt = [&](int quality) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        writer.write(white);
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    const auto jpeg = FileKind::jpeg().templateData();
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(*jpeg, encodeAt(90));
    EXPECT_NE(*jpeg, encodeAt(50));
}

TEST_F(QtBlankImages, UnknownTypesFailAsCouldNotWrite) {
    const auto tiff = BlankImage::encode("public.tiff", {});
    ASSERT_FALSE(tiff);
    EXPECT_EQ(tiff.error(), NewFileError::couldNotWrite);
}

TEST_F(QtBlankImages, ANewImageFileOpensAsAWhiteImage) {
    TempDir dir;
    auto created = FileCreator::create(FileKind::png(), dir.path());
    ASSERT_TRUE(created);
    EXPECT_EQ(created->filename(), "New image.png");
    expectWhite1920x1080(FileSystem::readFile(*created, 1 << 24).value_or(""), "PNG");
    auto second = FileCreator::create(FileKind::jpeg(), dir.path());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filename(), "New image.jpg");
}

}  // namespace
