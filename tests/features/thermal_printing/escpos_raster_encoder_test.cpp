#include "features/thermal_printing/application/escpos_raster_encoder.h"

#include "escpos_reader.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Cheap receipt printers take 4 KB and more in their receive buffer; a band must fit it.
constexpr int kSmallestPrinterBuffer = 4096;

bool isBlack(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

TEST(EscPosRasterEncoderTest, JobIsInitialiseRasterBandsFeedAndCut)
{
    struct Case {
        int dots;
        int height;
    };
    // The two common print heads, a head whose line is no whole number of bytes, and a picture
    // of a single row.
    for (const Case c : {Case{384, 700}, Case{576, 1301}, Case{500, 90}, Case{576, 1}}) {
        SCOPED_TRACE(c.dots);
        QImage image(c.dots, c.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        const test::EscPosJob job = test::readEscPos(EscPosRasterEncoder::encode(image, c.dots));
        ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
        ASSERT_GE(job.commands.size(), 4);
        EXPECT_EQ(job.commands.first(), u"init"_s);
        EXPECT_EQ(job.commands.last(), u"cut"_s);
        EXPECT_EQ(job.commands[job.commands.size() - 2], u"feed"_s);
        EXPECT_EQ(job.commands.count(u"raster"_s), job.bands.size());
        EXPECT_GT(job.bands.size(), 0);
        int rows = 0;
        for (const test::EscPosBand &band : job.bands) {
            EXPECT_EQ(band.bytesPerRow, (c.dots + 7) / 8);
            EXPECT_EQ(band.mode, 0);
            EXPECT_LE(band.bytesPerRow * band.rows, kSmallestPrinterBuffer);
            rows += band.rows;
        }
        EXPECT_EQ(rows, c.height);
        if (c.height > 100) {
            EXPECT_GT(job.bands.size(), 1) << "a whole receipt in one command overflows small buffers";
        }
    }
}

TEST(EscPosRasterEncoderTest, BlackAndWhitePictureComesBackDotForDot)
{
    QImage image(576, 333, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random->bounded(2) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    const test::EscPosJob job = test::readEscPos(EscPosRasterEncoder::encode(image, 576));
    ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    ASSERT_EQ(job.image.size(), image.size());
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            wrong += isBlack(job.image, x, y) != isBlack(image, x, y);
    EXPECT_EQ(wrong, 0);
}

TEST(EscPosRasterEncoderTest, GreysPrintAsSolidAreasNeverDithered)
{
    // Light grey and transparency are paper; dark grey and colour are ink; each area is solid,
    // as a dither's scattered dots would not be.
    QImage image(384, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, 0, 96, 120, QColor(230, 230, 230));
    painter.fillRect(96, 0, 96, 120, QColor(60, 60, 60));
    painter.fillRect(192, 0, 96, 120, QColor(21, 101, 192));  // the receipt's blue
    painter.end();
    const test::EscPosJob job = test::readEscPos(EscPosRasterEncoder::encode(image, 384));
    ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    ASSERT_EQ(job.image.width(), 384);
    const auto inkIn = [&](int left, int right) {
        int ink = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = left; x < right; ++x)
                ink += isBlack(job.image, x, y);
        return ink;
    };
    EXPECT_EQ(inkIn(0, 96), 0);
    EXPECT_EQ(inkIn(96, 192), 96 * 120);
    EXPECT_EQ(inkIn(192, 288), 96 * 120);
    EXPECT_EQ(inkIn(288, 384), 0);
}

TEST(EscPosRasterEncoderTest, LetterStrokesKeepSolidEdges)
{
    QImage image(576, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(u"Noto Sans Arabic"_s);
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, u"شكراً لزيارتكم"_s);
    painter.end();
    const QImage mono = test::readEscPos(EscPosRasterEncoder::encode(image, 576)).image;
    ASSERT_EQ(mono.size(), image.size());
    // Every fully inked pixel stays ink and every clean one stays paper; only the anti-aliased
    // fringe is decided by the threshold, so no stray dots appear away from the strokes.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            if (grey < 40) {
                ++inked;
                EXPECT_TRUE(isBlack(mono, x, y)) << x << ',' << y;
            } else if (grey > 215) {
                EXPECT_FALSE(isBlack(mono, x, y)) << x << ',' << y;
            }
        }
    }
    EXPECT_GT(inked, 500);
}

TEST(EscPosRasterEncoderTest, ImageIsFittedToTheLine)
{
    // Narrower: centred on the line. Wider: scaled down to it, keeping its proportions.
    QImage narrow(200, 50, QImage::Format_RGB32);
    narrow.fill(Qt::black);
    const QImage centred = test::readEscPos(EscPosRasterEncoder::encode(narrow, 384)).image;
    ASSERT_EQ(centred.size(), QSize(384, 50));
    EXPECT_FALSE(isBlack(centred, 91, 25));
    EXPECT_TRUE(isBlack(centred, 92, 25));
    EXPECT_TRUE(isBlack(centred, 291, 25));
    EXPECT_FALSE(isBlack(centred, 292, 25));

    QImage wide(1152, 400, QImage::Format_RGB32);
    wide.fill(Qt::white);
    QPainter(&wide).fillRect(0, 0, 576, 400, Qt::black);  // the left half
    const QImage fitted = test::readEscPos(EscPosRasterEncoder::encode(wide, 576)).image;
    ASSERT_EQ(fitted.size(), QSize(576, 200));
    EXPECT_TRUE(isBlack(fitted, 10, 100));
    EXPECT_TRUE(isBlack(fitted, 280, 100));
    EXPECT_FALSE(isBlack(fitted, 296, 100));
    EXPECT_FALSE(isBlack(fitted, 570, 100));
}

TEST(EscPosRasterEncoderTest, EmptyImageStillInitialisesFeedsAndCuts)
{
    const test::EscPosJob job = test::readEscPos(EscPosRasterEncoder::encode(QImage(), 576));
    ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    EXPECT_EQ(job.commands, (QStringList{u"init"_s, u"feed"_s, u"cut"_s}));
}

} // namespace
} // namespace norvale
