/*
 * Renders the widget gallery, a confirmation dialog, a toast and the refusal page in the light and
 * dark themes and saves them as PNG files. No picture is compared with a stored one: the gallery
 * test checks size, amount of drawing and font, and the other test only that saving worked. The
 * theme is applied before the widgets are built, and events are drained before a grab so that
 * pending layout work is done.
 */
#include "features/products/presentation/product_picker_sample.h"
#include "features/suppliers/presentation/sample_supplier_directory.h"
#include "shared/gallery/kit_gallery_screen.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/pos_theme.h"
#include "shared/theme/unified_responsive.h"
#include "shared/widgets/iraqi_friendly_dialog.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/features/unauthorized_screen.h"
#include "support/test_support.h"

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

QString screenshotDir()
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

struct Width {
    const char *name;
    int width;
};

constexpr Width kWidths[] = {{"mobile", 390}, {"tablet", 820}, {"desktop", 1280}};

// Lays the gallery out at a width and as tall as its content, so one picture shows everything.
QImage renderGallery(KitGalleryScreen &gallery, int width)
{
    // The first pass at a provisional height gives the scroll area its real viewport width.
    // Wrapping content has a height that depends on that width, so it is measured only after this
    // and the window is then resized to fit.
    gallery.resize(width, 900);
    gallery.show();
    test::drainEvents();
    QWidget *inner = gallery.scrollArea()->widget();
    const int viewport = gallery.scrollArea()->viewport()->width();
    const int contentHeight = inner->hasHeightForWidth() ? inner->heightForWidth(viewport) : inner->sizeHint().height();
    gallery.resize(width, gallery.header()->height() + contentHeight + 4);
    test::drainEvents();
    return gallery.grab().toImage();
}

// Counts pixels that differ clearly from the page background: a blank or unstyled render has few.
int inkPixels(const QImage &image, const QColor &background)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            const QColor c = image.pixelColor(x, y);
            // Adds up the differences of the three channels and needs more than 60: on a white
            // background 235,235,235 gives exactly 60 and isn't counted, while 234,234,234 gives
            // 63 and is.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue()) > 60)
                ++count;
        }
    return count;
}

// The gallery as the application shows it, with the features' pickers.
const KitGallerySamples kSamples{productPickerSample, supplierPickerSample};

class GalleryScreenshots : public ::testing::TestWithParam<ThemeMode> {
protected:
    // Runs once before the suite's first test, so Cairo is installed by the time labels are built.
    static void SetUpTestSuite() { AppFonts::install(); }
};

} // namespace

TEST_P(GalleryScreenshots, WritesTheGalleryAtEveryWidth)
{
    const ThemeMode mode = GetParam();
    const QString modeName = mode == ThemeMode::dark ? u"dark"_s : u"light"_s;
    for (const Width &w : kWidths) {
        const ThemeData theme = POSTheme::responsiveTheme(mode, UnifiedResponsive::screenTypeForWidth(w.width));
        POSTheme::apply(theme);
        KitGalleryScreen gallery(nullptr, kSamples);
        const QImage image = renderGallery(gallery, w.width);
        const QString file = screenshotDir() + u"/gallery-%1-%2.png"_s.arg(modeName, QString::fromLatin1(w.name));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
        EXPECT_EQ(image.width(), w.width);
        EXPECT_GT(image.height(), 1500) << "the gallery collapsed at " << w.name;
        // inkPixels samples every third pixel both ways, about one in nine, so dividing by 9
        // estimates the samples and by 20 asks for more than 5 percent of them. A 390 by 1800
        // image has 78000 samples and needs over 3900.
        EXPECT_GT(inkPixels(image, theme.colors.pageBackground), image.width() * image.height() / 9 / 20)
            << "almost nothing drawn at " << w.name;
        // The interface text is drawn in Cairo, not a fallback family.
        const QLabel *anyLabel = gallery.findChild<QLabel *>();
        ASSERT_NE(anyLabel, nullptr);
        EXPECT_EQ(QFontInfo(anyLabel->font()).family(), u"Cairo"_s);
    }
}

TEST_P(GalleryScreenshots, WritesTheDialogToastAndRefusalPage)
{
    const ThemeMode mode = GetParam();
    const QString modeName = mode == ThemeMode::dark ? u"dark"_s : u"light"_s;
    POSTheme::apply(POSTheme::responsiveTheme(mode, ScreenType::tablet));
    KitGalleryScreen gallery(nullptr, kSamples);
    gallery.resize(820, 700);
    gallery.show();
    test::drainEvents();

    IraqiFriendlyDialog dialog(u"متأكد تريد تمسح \"شاي محمود 500غم\"؟ ما تگدر ترجعها بعدين."_s, &gallery);
    dialog.show();
    test::drainEvents();
    QImage scene = gallery.grab().toImage();
    {
        // The dimming goes on before the card, so only the gallery darkens. The braces end the
        // painter before the scene is saved. A card 400 wide on the 820 wide scene starts at x =
        // 210.
        QPainter p(&scene);
        p.fillRect(scene.rect(), QColor(0, 0, 0, 110));
        const QImage card = dialog.grab().toImage();
        p.drawImage((scene.width() - card.width()) / 2, (scene.height() - card.height()) / 2, card);
    }
    ASSERT_TRUE(scene.save(screenshotDir() + u"/confirm-dialog-%1.png"_s.arg(modeName)));
    dialog.close();

    showSnackBar(&gallery, u"تم حفظ الفاتورة رقم 1024 بنجاح"_s, ToastKind::success);
    test::drainEvents();
    ASSERT_TRUE(gallery.grab().save(screenshotDir() + u"/toast-%1.png"_s.arg(modeName)));

    UnauthorizedScreen refused;
    refused.resize(390, 700);
    refused.show();
    test::drainEvents();
    ASSERT_TRUE(refused.grab().save(screenshotDir() + u"/unauthorized-%1.png"_s.arg(modeName)));
}

// The lambda puts light or dark into the test names instead of an index; GoogleTest requires these
// suffixes to be unique, so a further theme needs its own word.
INSTANTIATE_TEST_SUITE_P(Themes, GalleryScreenshots, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const ::testing::TestParamInfo<ThemeMode> &p) { return p.param == ThemeMode::dark ? "dark" : "light"; });
