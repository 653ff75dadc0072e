// The pictures section: the count of five, the preview, the thumbnails with the default star and
// the new marks, the caption of new pictures, and the indexes each tap reports.

#include "features/products/presentation/widgets/product_form_image_section.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_file_store.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "form_sections_fixture.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

// No cloud here: the section's pictures are all on the device.
class OfflineFileStore final : public CloudFileStore {
public:
    // None of these overrides uses co_await or co_return, so they are plain functions and the
    // error is thrown at the call itself, before any task exists to await.
    QCoro::Task<CloudFileMetadata> putData(QString, QByteArray, QString) override { throw offline(); }
    QCoro::Task<QUrl> downloadUrl(QString) override { throw offline(); }
    QCoro::Task<QByteArray> getData(QString, qint64) override { throw offline(); }
    QCoro::Task<CloudFileMetadata> getMetadata(QString) override { throw offline(); }
    QCoro::Task<void> deleteObject(QString) override { throw offline(); }

private:
    static CloudError offline() { return CloudError(u"unavailable"_s, u"offline"_s); }
};

// Draws small pictures into a temporary folder, opens the section on them and logs each tap as a
// word with its index. Saved and new pictures are passed as separate lists but shown as one row of
// thumbnails, saved ones first. The index in the log tells which list a tap refers to and where in
// it.
class ProductFormImageSectionTest : public FormSectionsTest {
protected:
    // The image root and the disk cache both lie inside the test's temporary folder, so tests
    // share no files.
    void SetUp() override
    {
        LocalImageService::Options options;
        options.imageRoot = files.filePath(u"pictures"_s);
        images = std::make_shared<LocalImageService>(options);
        NetworkImageCacheOptions cache;
        cache.diskCacheFolder = files.filePath(u"cache"_s);
        networkImages = std::make_shared<NetworkImageCache>(cache);
    }

    // Writes a 320 by 200 picture, a white circle on the given colour, and returns its full path.
    // The format follows the name's extension, and using a name twice replaces the earlier file.
    QString picture(const QString &name, const QColor &color)
    {
        QImage image(320, 200, QImage::Format_RGB32);
        // A new QImage starts with uninitialised pixels, so the fill has to come before any
        // drawing.
        image.fill(color);
        QPainter painter(&image);
        painter.setPen(Qt::white);
        painter.drawEllipse(QPoint(160, 100), 60, 60);
        // The painter is ended before saving so that it no longer works on the image when the file
        // is written.
        painter.end();
        const QString path = files.filePath(name);
        image.save(path);
        return path;
    }

    ProductFormImageSection *open(QStringList saved, QStringList fresh)
    {
        ProductFormImageSection::Inputs in;
        // Only raw pointers are passed. The fixture's members own the services, so these must live
        // as long as the section uses them.
        in.services = {images.get(), &fileStore, networkImages.get()};
        in.savedImages = std::move(saved);
        in.newImages = std::move(fresh);
        in.onPick = [this] { taps.append(u"pick"_s); };
        in.onSetDefault = [this](int i) { taps.append(u"default %1"_s.arg(i)); };
        in.onDelete = [this](int i) { taps.append(u"delete %1"_s.arg(i)); };
        in.onRemoveNew = [this](int i) { taps.append(u"remove-new %1"_s.arg(i)); };
        return host(new ProductFormImageSection(std::move(in)), 700, 520);
    }

    TempDir files;
    std::shared_ptr<LocalImageService> images;
    std::shared_ptr<NetworkImageCache> networkImages;
    OfflineFileStore fileStore;
    QStringList taps;
};

TEST_F(ProductFormImageSectionTest, OneSavedAndTwoNewPictures)
{
    const QString saved = picture(u"saved.png"_s, QColor(0x15, 0x65, 0xC0));
    const QString first = picture(u"new1.png"_s, QColor(0x2E, 0x7D, 0x32));
    const QString second = picture(u"new2.png"_s, QColor(0xC6, 0x28, 0x28));
    ProductFormImageSection *section = open({saved}, {first, second});
    save(u"product_form_image_section"_s);
    EXPECT_EQ(section->titleLabel()->text(), u"صور المنتج (3/5)"_s);
    // A saved picture goes before the new ones in the preview, just as it does in the row.
    EXPECT_EQ(section->previewSource(), saved);
    ASSERT_EQ(section->thumbnails().size(), 3);
    // The star marks the first saved picture only; the new one beside it carries a badge instead.
    EXPECT_TRUE(ProductFormImageSection::hasStar(section->thumbnails().at(0)));
    EXPECT_FALSE(ProductFormImageSection::hasStar(section->thumbnails().at(1)));
    EXPECT_NE(section->thumbnails().at(1)->findChild<QLabel *>(u"newBadge"_s), nullptr);
    ASSERT_NE(section->newCaption(), nullptr);
    // The caption counts only the two new pictures, while the title counts all three against the
    // limit of five.
    EXPECT_EQ(section->newCaption()->text(), u"✨ 2 صورة جديدة - ستُحفظ عند الحفظ"_s);
    EXPECT_EQ(section->pickButton()->text(), u"إضافة صورة أخرى"_s);

    // Taps: the default picture itself, a new picture (nothing), and the remove marks.
    QTest::mouseClick(section->thumbnails().at(0), Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseClick(section->thumbnails().at(2), Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseClick(section->thumbnails().at(0)->findChild<QPushButton *>(u"removeThumbnail"_s), Qt::LeftButton);
    QTest::mouseClick(section->thumbnails().at(2)->findChild<QPushButton *>(u"removeThumbnail"_s), Qt::LeftButton);
    QTest::mouseClick(section->pickButton(), Qt::LeftButton);
    // Five clicks give four entries, because tapping a new picture reports nothing. Removing the
    // thumbnail at position 2 reports new picture 1: the position less the one saved picture
    // before it.
    EXPECT_EQ(taps, (QStringList{u"default 0"_s, u"delete 0"_s, u"remove-new 1"_s, u"pick"_s}));
}

TEST_F(ProductFormImageSectionTest, OnlyNewPicturesHaveNoStar)
{
    const QString first = picture(u"new1.png"_s, QColor(0x6A, 0x1B, 0x9A));
    const QString second = picture(u"new2.png"_s, QColor(0xEF, 0x6C, 0x00));
    ProductFormImageSection *section = open({}, {first, second});
    // With nothing saved, the preview falls back to the first new picture, yet that picture gets
    // no star.
    EXPECT_EQ(section->previewSource(), first);
    ASSERT_EQ(section->thumbnails().size(), 2);
    for (QWidget *thumbnail : section->thumbnails())
        EXPECT_FALSE(ProductFormImageSection::hasStar(thumbnail));
    EXPECT_EQ(section->titleLabel()->text(), u"صور المنتج (2/5)"_s);
}

TEST_F(ProductFormImageSectionTest, NoPictureShowsTheEmptyState)
{
    ProductFormImageSection *section = open({}, {});
    save(u"product_form_image_section_empty"_s);
    // With no pictures the title drops the count altogether and does not read 0/5.
    EXPECT_EQ(section->titleLabel()->text(), u"صور المنتج"_s);
    ASSERT_NE(section->emptyState(), nullptr);
    EXPECT_TRUE(section->thumbnails().isEmpty());
    EXPECT_EQ(section->pickButton()->text(), u"اختيار صورة"_s);
    // The caption does not exist when there are no new pictures, so the accessor returns null, not
    // an empty label.
    EXPECT_EQ(section->newCaption(), nullptr);
}

} // namespace
} // namespace norvale::test
