/*
 * Exercises the checks an image file passes before it is accepted. The fixture creates real files
 * with a chosen name and length in a temporary folder, and the tests compare the validator's
 * answer with the exact messages below. No picture data is ever written, so an accepted file shows
 * that only its name and length were judged.
 */
#include "images_test_support.h"

#include "core/images/image_validation_util.h"

#include "support/test_support.h"

#include <QFile>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

const QString kType = u"نوع الملف غير مدعوم، يرجى اختيار صورة JPG أو PNG"_s;
const QString kSize = u"حجم الصورة كبير جداً، الحد الأقصى 5 ميغابايت"_s;

class ImageValidationTest : public ::testing::Test {
protected:
    QString file(const QString &name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // Sets the length without building a buffer, so the 6 MiB rows stay cheap.
        EXPECT_TRUE(out.resize(size));
        return path;
    }
    test::TempDir dir;
};

TEST_F(ImageValidationTest, TypeByTheLastExtensionThenSize)
{
    const struct {
        QString name;
        qint64 size;
        // Empty means accepted. The limit itself passes: 5 * 1024 * 1024 = 5'242'880 is valid, one
        // byte more gives kSize.
        std::optional<QString> message;
    } cases[] = {
        {u"photo.JPEG"_s, 5'242'880, std::nullopt},
        {u"photo.jpg"_s, 5'242'881, kSize},
        {u"photo.png"_s, 6 * 1024 * 1024, kSize},
        {u"photo.webp"_s, 1000, std::nullopt},
        {u"Photo.Png"_s, 0, std::nullopt},
        {u"a.b.png"_s, 1000, std::nullopt},
        {u"photo.heic"_s, 1000, kType},
        {u"photo"_s, 1000, kType},
        {u"photo."_s, 1000, kType},
        {u"photo.png.exe"_s, 1000, kType},
        {u"photo.jpg.heic"_s, 1000, kType},
        {u"photo.gif"_s, 6 * 1024 * 1024, kType},  // the type is judged first
    };
    for (const auto &c : cases) {
        const ImageValidationResult result = validateImageFile(file(c.name, c.size));
        EXPECT_EQ(result.valid, !c.message.has_value()) << c.name.toStdString();
        EXPECT_EQ(result.errorMessage, c.message) << c.name.toStdString();
    }
}

TEST_F(ImageValidationTest, SeveralFilesAnswerTheFirstFailure)
{
    const QString ok = file(u"a.jpg"_s, 10);
    const QString alsoOk = file(u"b.webp"_s, 10);
    const QString heic = file(u"c.heic"_s, 10);
    const QString big = file(u"d.png"_s, 5'242'881);
    EXPECT_EQ(validateImageFiles({ok, alsoOk}), std::nullopt);
    EXPECT_EQ(validateImageFiles({}), std::nullopt);
    // The same two bad files in both orders: list order picks the message, not a ranking of type
    // over size.
    EXPECT_EQ(validateImageFiles({ok, heic, big}), kType);
    EXPECT_EQ(validateImageFiles({ok, big, heic}), kSize);
}

} // namespace
