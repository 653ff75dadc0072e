/*
 * Checks how pictures are turned into JPEG: the size calculation by itself, then whole files run
 * through compressImage and decoded again to compare size, colour and quality. Pictures are
 * written to a temporary folder, since the service takes a path. The last test covers input that
 * is not a picture, which compressImage returns unchanged although the inner encoding step throws
 * on it, and a missing file, which is an error.
 */
#include "images_test_support.h"

#include "core/base/app_error.h"
#include "core/images/image_compression_service.h"

#include "support/test_support.h"

#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

struct SizeCase {
    QSize source;
    QSize expected;
};

// Recognises the format from the bytes and reports anything but JPEG, yet still tries to read it.
// Undecodable bytes give a null image, so callers must check the result or its size.
QImage decodeJpeg(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    return reader.read();
}

} // namespace

TEST(ImageCompressionTest, TargetSizeKeepsTheLongestSideAt1200AndRoundsHalvesAwayFromZero)
{
    // Sizes up to and including 1200 stay as they are and are not enlarged. For 1201 x 10 the
    // short side is 1200 / 120.1 = 9.99, which rounds back to 10.
    const QList<SizeCase> cases{
        {{3000, 2000}, {1200, 800}},
        {{2000, 3000}, {800, 1200}},
        {{1500, 1500}, {1200, 1200}},
        {{800, 600}, {800, 600}},
        {{1200, 1200}, {1200, 1200}},
        {{1201, 10}, {1200, 10}},
        // 1200 / 480 = 2.5 exactly: away from zero gives 3 (half-to-even would give 2).
        {{2400, 5}, {1200, 3}},
        // 192 / 2048 * 1200 = 112.5 exactly: 113.
        {{192, 2048}, {113, 1200}},
        // 1200 / (2999 / 2000) = 800.27: 800.
        {{2999, 2000}, {1200, 800}},
    };
    for (const SizeCase &c : cases) {
        EXPECT_EQ(ImageCompressionService::targetSize(c.source), c.expected)
            << c.source.width() << "x" << c.source.height();
    }
}

TEST(ImageCompressionTest, ALargePictureBecomesA1200By800JpegAtQuality85)
{
    test::TempDir dir;
    const QString source = test::writePicture(dir.path(), u"big.png"_s, 3000, 2000, "PNG");

    const QByteArray bytes = norvale::waitFor(ImageCompressionService::compressImage(source));
    // FF D8 FF are the bytes a JPEG file starts with.
    ASSERT_TRUE(bytes.startsWith("\xff\xd8\xff"));
    const QImage decoded = decodeJpeg(bytes);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(1200, 800));

    // A decoded QImage no longer tells the quality it was saved with, so an outside tool reads it
    // from the file. This comes last so that the size checks have run even where the tool is
    // absent.
    const QString identify = QStandardPaths::findExecutable(u"identify"_s);
    if (identify.isEmpty())
        GTEST_SKIP() << "ImageMagick's identify is not installed: quality not read back";
    const QString out = test::writeBytes(dir.filePath(u"out.jpg"_s), bytes);
    QProcess process;
    process.start(identify, {u"-format"_s, u"%Q"_s, out});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), u"85"_s);
}

// See-through parts of a picture come out white, half-transparent ones blended with white, and
// opaque colours stay: never the black squares a JPEG of raw transparent pixels shows.
TEST(ImageCompressionTest, TransparentPicturesAreFlattenedOntoWhite)
{
    test::TempDir dir;
    // Below the 1200 limit, so the picture is not resized and its columns keep their positions:
    // 0-99 transparent, 100-149 red, 150-199 half-transparent black.
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y) {
        for (int x = 100; x < 150; ++x)
            picture.setPixelColor(x, y, QColor(200, 30, 30));  // opaque red
        for (int x = 150; x < 200; ++x)
            picture.setPixelColor(x, y, QColor(0, 0, 0, 128));  // half-transparent black
    }
    const QString source = dir.filePath(u"logo.png"_s);
    ASSERT_TRUE(picture.save(source, "PNG"));

    const QImage decoded = decodeJpeg(norvale::waitFor(ImageCompressionService::compressImage(source)));
    ASSERT_EQ(decoded.size(), QSize(200, 100));
    // JPEG is lossy, so each channel may be off by up to 12.
    const auto near = [](QColor actual, QColor expected) {
        return std::abs(actual.red() - expected.red()) <= 12 && std::abs(actual.green() - expected.green()) <= 12
               && std::abs(actual.blue() - expected.blue()) <= 12;
    };
    // The sampled columns lie well inside their bands, away from the edges where JPEG smears
    // neighbouring colours together.
    EXPECT_TRUE(near(decoded.pixelColor(40, 50), Qt::white)) << decoded.pixelColor(40, 50).name().toStdString();
    EXPECT_TRUE(near(decoded.pixelColor(125, 50), QColor(200, 30, 30))) << decoded.pixelColor(125, 50).name().toStdString();
    // Black at alpha 128 over white leaves 255 * (255 - 128) / 255 = 127 in each channel.
    EXPECT_TRUE(near(decoded.pixelColor(175, 50), QColor(127, 127, 127))) << decoded.pixelColor(175, 50).name().toStdString();
}

TEST(ImageCompressionTest, SmallAndOddPicturesAreReEncodedAndNonPicturesKeptByteForByte)
{
    test::TempDir dir;
    // Small pictures are re-encoded too, whatever their format.
    const QString png = test::writePicture(dir.path(), u"small.png"_s, 800, 600, "PNG");
    const QByteArray fromPng = norvale::waitFor(ImageCompressionService::compressImage(png));
    EXPECT_EQ(decodeJpeg(fromPng).size(), QSize(800, 600));
    // The format comes from the content, not the name.
    const QString misnamed = test::writePicture(dir.path(), u"really_webp.jpg"_s, 1300, 400, "WEBP");
    // 1300 x 400 is scaled to a width of 1200; the height is 1200 / 3.25 = 369.2, so 369.
    EXPECT_EQ(decodeJpeg(norvale::waitFor(ImageCompressionService::compressImage(misnamed))).size(), QSize(1200, 369));

    // The length is given because the text contains a zero byte, where a plain C string would end:
    // 21 characters and 2 bytes make 23.
    const QByteArray text("not a picture at all \x00\x01", 23);
    const QString notPicture = test::writeBytes(dir.filePath(u"notes.jpg"_s), text);
    EXPECT_EQ(norvale::waitFor(ImageCompressionService::compressImage(notPicture)), text);

    try {
        // The encoding step is called directly, as compressImage hides its failure by returning
        // the original bytes.
        ImageCompressionService::_compressJpegIsolate(text);
        ADD_FAILURE() << "undecodable bytes were accepted";
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), u"Failed to decode image"_s);
    }
    // A missing file has no original bytes to fall back on, so the error must reach the caller.
    EXPECT_THROW(norvale::waitFor(ImageCompressionService::compressImage(dir.filePath(u"missing.png"_s))), AppError);
}
