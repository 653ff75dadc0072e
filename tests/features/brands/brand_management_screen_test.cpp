/*
 * Drives the brand management screen and its dialogs with key presses and mouse clicks, then
 * checks the widgets, the till's local records and its sync queue. SetUp() places the controller,
 * a fixed product catalogue and the image services in a provider container, and open() builds the
 * screen on that container. Brands are seeded straight into the local records before the screen
 * opens. The till is kept offline, so a saved change can be read back from the queue. Waits go
 * through the till's machine, because the list is filled asynchronously.
 */
#include "brand_fixture.h"

#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/images/local_image_service.h"
#include "core/images/picture_server.h"
#include "core/images_ui/network_image_cache.h"
#include "core/images_ui/smart_image_widget.h"
#include "features/brands/application/brand_controller.h"
#include "features/brands/presentation/brand_delete_dialog.h"
#include "features/brands/presentation/brand_form_dialog.h"
#include "features/brands/presentation/brand_management_screen.h"
#include "features/brands/presentation/brand_products_dialog.h"
#include "features/products/application/catalogue_providers.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/tavo_search_box.h"
#include "shared/widgets/unified_text_field.h"
#include "support/test_support.h"
#include "features/brands/data/brand_local_records.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace norvale::test {
namespace {

QStringList namesOf(const QList<Brand> &brands)
{
    QStringList names;
    for (const Brand &b : brands)
        names.append(b.name);
    return names;
}

QStringList namesOf(const QList<Product> &products)
{
    QStringList names;
    for (const Product &p : products)
        names.append(p.name);
    return names;
}

// The brand text and the brand id are set independently, so a test can link a product by text, by
// id, by both or by neither. Stock and price are defaults that a test may overwrite; the retail
// price of 250000 is what the product cards later show as 250,000.
Product product(const QString &id, const QString &name, std::optional<QString> brandText,
                std::optional<QString> brandId = std::nullopt)
{
    Product p;
    p.id = id;
    p.name = name;
    p.brand = std::move(brandText);
    p.brandId = std::move(brandId);
    p.shopId = u"owner1"_s;
    p.pricesIqd.insert(u"retail"_s, 250000);
    p.stock = 10;
    return p;
}

QByteArray png(const QColor &colour)
{
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(8, 8, 80, 80);
    // Ends the painting before the image is encoded, so that the finished circle is what goes into
    // the PNG.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The brand screen of the shop "owner1" on one offline till, built from the application's
// providers with the catalogue given by the test.
class BrandManagementScreenTest : public BrandCloudFixture {
protected:
    void SetUp() override
    {
        // The base part runs first, since the till and the controller below belong to the shop it
        // writes.
        BrandCloudFixture::SetUp();
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        theme = std::make_unique<ThemeController>();
        till = std::make_unique<BrandTill>(cloud, kShop);
        // Goes offline before any brand is changed, so that changes stay in the queue where
        // queuedBrands() can look at them.
        till->machine.setOnline(false);
        shop = std::make_unique<ManualShopSource>(ShopState::of({kShop, kShop, {}}));
        // The controller gets a plain pointer to the shop source, so a later setShopState() on
        // that same object changes what the controller sees. The source must therefore outlive the
        // controller.
        controller = std::make_shared<BrandController>(till->brands, shop.get(), ownerAccess());
        // Starts with no products. The same object is given to the container, so a test can fill
        // it later with setFixedList(), even while a dialog is open.
        catalogue = BaseProducts::fixed({});

        EmbeddedCloud::Options cloudOptions;
        cloudOptions.dataFolder = files.filePath(u"cloud"_s);
        cloudOptions.clock = &clock;
        // A second embedded cloud, separate from the one that holds the shop. In this fixture it
        // only provides the file store handed to the screen, and its data goes under the temporary
        // folder.
        pictureCloud = std::make_unique<EmbeddedCloud>(cloudOptions);
        pictureClient = pictureCloud->createClient();
        LocalImageService::Options imageOptions;
        imageOptions.imageRoot = files.filePath(u"pictures"_s);
        imageOptions.clock = &clock;
        images = std::make_shared<LocalImageService>(imageOptions);
        NetworkImageCacheOptions cacheOptions;
        cacheOptions.diskCacheFolder = files.filePath(u"picture_cache"_s);
        networkImages = std::make_shared<NetworkImageCache>(cacheOptions);

        // The overrides are in place before a test reads a provider or opens the screen, so both
        // sides work on the very objects the fixture holds.
        container.overrideWithValue(brandControllerProvider, controller);
        container.overrideWithValue(baseProductsProvider, catalogue);
        container.overrideWithValue(localImageServiceProvider, images);
        container.overrideWithValue(networkImageCacheProvider, networkImages);
    }

    void TearDown() override
    {
        // Deletes the screen while the controller, the container and the picture client it was
        // built with are still alive. The layout direction is put back afterwards because it
        // belongs to the whole application and would carry over into later tests.
        window.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Seed brands and set up the catalogue before calling this. The window owns the screen, so the
    // returned reference and the screen pointer are valid only until the window is reset. The
    // fixed window size also matters to the products dialog, whose size is checked as a share of
    // it.
    BrandManagementScreen &open()
    {
        window = std::make_unique<QWidget>();
        window->resize(720, 760);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new BrandManagementScreen(container, pictureClient->fileStore(), window.get());
        layout->addWidget(screen);
        window->show();
        settle();
        return *screen;
    }

    // Saves directly into the till's local records and bypasses the controller and the repository.
    // Nothing is queued this way, so a test can count queued changes from zero after seeding. An
    // omitted description or logo stays unset, which is distinct from an empty string.
    Brand seed(const QString &id, const QString &name, std::optional<QString> description = std::nullopt,
               std::optional<QString> logo = std::nullopt)
    {
        Brand b = brand(id, name);
        b.description = std::move(description);
        b.logoUrl = std::move(logo);
        BrandLocalRecords(*till->machine.local).saveBrand(kShop, b);
        return b;
    }

    // The condition is never true, so the machine runs for the whole 300 ms instead of stopping at
    // some state. Use waitForList() when there is a definite result to wait for.
    void settle() { till->machine.runUntil([] { return false; }, 300ms); }

    // Compares the complete list including its order, so a brand too many or in the wrong place
    // counts as not there yet. It returns false once the 10 s limit passes, and callers assert on
    // that.
    bool waitForList(const QStringList &names)
    {
        return till->machine.runUntil([&] { return namesOf(screen->shownBrands()) == names; }, 10s);
    }

    // Typed key by key; characters QTest has no key for go in as the text of a key press.
    static void typeInto(QWidget *field, const QString &text)
    {
        // Walks over UTF-16 units. The Arabic letters used here take one unit each, while a
        // character outside the basic plane would arrive as two separate key presses.
        for (const QChar c : text) {
            if (c.unicode() < 128) {
                QTest::keyClick(field, char(c.unicode()));
            } else {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(field, &press);
            }
        }
    }

    // Replaces the earlier search text instead of adding to it: everything is selected and erased,
    // then the new text is typed. On an empty box the Backspace changes nothing. The screen sees
    // each intermediate text, as it would from a keyboard.
    void search(const QString &text)
    {
        QLineEdit *edit = screen->searchBox()->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeInto(edit, text);
    }

    template<typename Dialog>
    Dialog *dialog() const
    {
        // Gives null both when no dialog is open and when the open one is of another type, so a
        // single null check in the test covers the two cases.
        return qobject_cast<Dialog *>(screen->openDialog());
    }

    // Picks an entry of a brand card's menu by its value.
    void pickMenuEntry(const QString &brandId, const QString &value)
    {
        QWidget *card = screen->card(brandId);
        // A failed ASSERT leaves only this helper, not the calling test. Callers therefore check
        // the dialog they expected before using it.
        ASSERT_NE(card, nullptr);
        auto *menu = card->findChild<QMenu *>(u"brandMenuEntries"_s);
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions()) {
            if (action->data().toString() == value) {
                // Triggers the action itself without popping up the menu, so no popup has to be
                // shown or closed. The events are drained so that the dialog is there when the
                // helper returns.
                action->trigger();
                drainEvents();
                return;
            }
        }
        ADD_FAILURE() << "no menu entry " << value.toStdString();
    }

    static QString toastOn(QWidget *widget)
    {
        AppToast *toast = AppToast::of(widget);
        // A hidden toast reads as an empty string, so a message left over from an earlier toast is
        // not mistaken for a current one.
        return toast->isShowing() ? toast->message() : QString();
    }

    static void setField(UnifiedTextField *field, const QString &text)
    {
        // The old content is cleared in one step, and only the new text is typed into the inner
        // editor. With an empty text the helper just clears the field.
        field->setText(QString());
        typeInto(field->editor(), text);
    }

    // Saves a picture for people to look at. Nothing is compared with a reference image; the test
    // fails only if the grab is empty or the file can't be written.
    void shoot(QWidget &widget, const QString &name)
    {
        drainEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        const QImage shot = widget.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QDir(dir).filePath(name)));
    }

    // Reads the local record whatever its active flag, so a deleted brand is still found here,
    // with isActive false.
    std::optional<Brand> stored(const QString &id) const { return BrandLocalRecords(*till->machine.local).getBrand(kShop, id); }

    // Keeps only the transactions of the brand collection, in the order of the queue's own list,
    // so that counts in the tests speak of brand changes alone.
    QList<SyncTransaction> queuedBrands() const
    {
        QList<SyncTransaction> found;
        for (const SyncTransaction &t : till->machine.queue->list().records)
            if (t.collection == BrandRepository::kCollection)
                found.append(t);
        return found;
    }

    // Declared before the image services and the picture cloud, so it is destroyed after them and
    // their folders exist as long as they do.
    TempDir files;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<BrandTill> till;
    std::unique_ptr<ManualShopSource> shop;
    std::shared_ptr<BrandController> controller;
    std::shared_ptr<BaseProducts> catalogue;
    std::unique_ptr<EmbeddedCloud> pictureCloud;
    std::unique_ptr<EmbeddedCloudClient> pictureClient;
    std::shared_ptr<LocalImageService> images;
    std::shared_ptr<NetworkImageCache> networkImages;
    ProviderContainer container;
    std::unique_ptr<QWidget> window;
    // Owned by the window through the Qt parent, so it must not be deleted here. It is set by
    // open() and dangles once the window is reset.
    BrandManagementScreen *screen = nullptr;
};

TEST_F(BrandManagementScreenTest, TheSearchMatchesNamesAndDescriptionsAndANamelessResultOffersNoAction)
{
    seed(u"b1"_s, u"Samsung"_s, u"أجهزة كورية"_s);
    seed(u"b2"_s, u"Apple"_s);
    // An Arabic name with a Latin description: typing SAM has to find b1 by its name and this
    // brand by its description.
    seed(u"b3"_s, u"الحافظ"_s, u"SAMPLE kitchenware"_s);
    const QString longName = u"مؤسسة الرافدين العالمية للأجهزة الكهربائية والإلكترونيات المنزلية والمكتبية وقطع الغيار"
                             " الأصلية ومستلزمات الورش والمعامل والمطابخ الحديثة وأدوات البناء والسباكة والكهرباء والتكييف"
                             " والتبريد للمنازل والمحلات"_s;
    seed(u"b4"_s, longName, u""_s);
    // The expected order is by name and not by seeding order: b2 comes before b1, and the Arabic
    // names follow the Latin ones.
    const QStringList all{u"Apple"_s, u"Samsung"_s, u"الحافظ"_s, longName};
    open();
    ASSERT_TRUE(waitForList(all));
    EXPECT_EQ(screen->card(u"b2"_s)->findChild<QLabel *>(u"brandDescription"_s)->text(), BrandManagementScreen::kNoDescription);
    EXPECT_EQ(screen->card(u"b4"_s)->findChild<QLabel *>(u"brandDescription"_s)->text(), BrandManagementScreen::kNoDescription)
        << "an empty description reads as none";
    // A long name takes two lines at most, the second cut with an ellipsis.
    const QString shownName = screen->card(u"b4"_s)->findChild<QLabel *>(u"brandName"_s)->text();
    // One line break means exactly two lines.
    EXPECT_EQ(shownName.count(u'\n'), 1) << shownName.toStdString();
    EXPECT_TRUE(shownName.endsWith(u'…')) << shownName.toStdString();
    EXPECT_EQ(screen->card(u"b1"_s)->findChild<QLabel *>(u"brandName"_s)->text(), u"Samsung"_s);
    shoot(*window, u"brand_management_list.png"_s);

    struct Row {
        QString typed;
        QStringList shown;
    };
    const Row rows[] = {
        {u"كورية"_s, {u"Samsung"_s}},  // the description alone matches
        {u"SAM"_s, {u"Samsung"_s, u"الحافظ"_s}},  // letter case aside, in a name or a description
        {u"app"_s, {u"Apple"_s}},
        {u"حافظ"_s, {u"الحافظ"_s}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        search(row.typed);
        // The screen keeps the query in lower case, so SAM is held as sam. Arabic letters have no
        // case and stay as typed.
        EXPECT_EQ(screen->query(), row.typed.toLower());
        EXPECT_EQ(namesOf(screen->shownBrands()), row.shown);
        EXPECT_EQ(screen->emptyState(), nullptr);
    }

    search(u"xyz"_s);
    FriendlyEmptyState *empty = screen->emptyState();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleLabel()->text(), u"ما في نتائج للبحث"_s);
    EXPECT_EQ(empty->messageLabel()->text(), u"جرب مصطلح بحث مختلف"_s);
    // A search without results offers no button, unlike the empty state of a shop without brands,
    // which leads to the add dialog.
    EXPECT_EQ(empty->actionButton(), nullptr);
    shoot(*window, u"brand_management_no_results.png"_s);

    ASSERT_TRUE(screen->searchBox()->clearButton()->isVisible());
    // Clearing the box must bring back the full list in its first order, not merely remove the
    // message.
    QTest::mouseClick(screen->searchBox()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(screen->query(), QString());
    EXPECT_EQ(namesOf(screen->shownBrands()), all);
}

TEST_F(BrandManagementScreenTest, WithoutBrandsTheEmptyStateOpensTheAddDialog)
{
    open();
    // No brand was seeded, so the settling done in open() is enough for the screen to reach its
    // empty state.
    FriendlyEmptyState *empty = screen->emptyState();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleLabel()->text(), u"ما في علامات تجارية"_s);
    EXPECT_EQ(empty->messageLabel()->text(), u"اضغط على زر \"+\" لإضافة علامة تجارية جديدة"_s);
    ASSERT_NE(empty->actionButton(), nullptr);
    EXPECT_EQ(empty->actionButton()->text(), u"إضافة علامة تجارية"_s);
    shoot(*window, u"brand_management_empty.png"_s);

    QTest::mouseClick(empty->actionButton(), Qt::LeftButton);
    auto *form = dialog<BrandFormDialog>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isEditing());
    EXPECT_EQ(form->windowTitle(), u"إضافة علامة تجارية جديدة"_s);
    EXPECT_EQ(form->saveButton()->text(), u"إضافة"_s);
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    // Lets the closing finish before the screen is asked for its open dialog; otherwise the check
    // could see the dialog that is just going away.
    drainEvents();
    EXPECT_EQ(screen->openDialog(), nullptr);

    // The bar's add button opens the same dialog.
    auto *barAdd = screen->findChild<QToolButton *>(u"brandPanelAdd"_s);
    ASSERT_NE(barAdd, nullptr);
    EXPECT_EQ(barAdd->toolTip(), u"إضافة علامة تجارية جديدة"_s);
    QTest::mouseClick(barAdd, Qt::LeftButton);
    form = dialog<BrandFormDialog>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isEditing());
}

TEST_F(BrandManagementScreenTest, AddingRefusesABlankNameAndANameListedInAnotherCase)
{
    seed(u"b1"_s, u"Samsung"_s);
    open();
    ASSERT_TRUE(waitForList({u"Samsung"_s}));

    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    auto *form = dialog<BrandFormDialog>();
    ASSERT_NE(form, nullptr);
    // Three spaces are not an empty string, so this passes only if the name is trimmed before it
    // is checked. The refusal shows at the field itself, whereas the duplicate name below is
    // reported with a toast.
    setField(form->nameField(), u"   "_s);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_EQ(form->nameField()->errorText(), u"اكتب اسم الماركة"_s);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(queuedBrands().isEmpty()) << "a blank name sends nothing";

    // Only the letter case differs from a listed brand: the dialog stays open with the red message.
    setField(form->nameField(), u"SAMSUNG"_s);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(toastOn(form), u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_EQ(AppToast::of(form)->kind(), ToastKind::error);
    EXPECT_TRUE(queuedBrands().isEmpty());
    // The queue alone would not reveal a duplicate kept on the till, so the local records are
    // counted as well.
    EXPECT_EQ(BrandLocalRecords(*till->machine.local).getAllBrands(kShop).size(), 1);

    // The surrounding blanks must be gone from the stored name and description, as the list check
    // and the description check below show.
    setField(form->nameField(), u"  Sony  "_s);
    setField(form->descriptionField(), u" أجهزة يابانية "_s);
    // The dialog may be deleted once it closes, which would leave the plain form pointer dangling.
    // The QPointer turns null in that case, so the check below accepts a dialog that is either
    // gone or hidden.
    QPointer<BrandFormDialog> watched(form);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(!watched || !watched->isVisible()) << "a stored brand closes the dialog";
    EXPECT_EQ(toastOn(screen), u"✅ انضافت الماركة"_s);
    EXPECT_EQ(AppToast::of(screen)->kind(), ToastKind::success);
    ASSERT_TRUE(waitForList({u"Samsung"_s, u"Sony"_s}));
    // Index 1 is the new brand because it sorts after b1, and the wait above has made sure that
    // the list holds two entries.
    const Brand added = screen->shownBrands().at(1);
    EXPECT_EQ(added.description, u"أجهزة يابانية"_s);
    EXPECT_EQ(added.logoUrl, std::nullopt);
    // The two refused attempts left nothing behind, so the single entry belongs to the brand just
    // added.
    ASSERT_EQ(queuedBrands().size(), 1);
    EXPECT_EQ(queuedBrands().first().documentId, added.id);
}

// The two optional fields behave differently when emptied. A blank description leaves the stored
// one as it was, while a blank logo address removes the logo. The local record and the queued data
// must agree on both.
TEST_F(BrandManagementScreenTest, EditingKeepsAnEmptiedDescriptionAndRemovesAnEmptiedLogo)
{
    seed(u"b1"_s, u"Nokia"_s, u"هواتف فنلندية"_s, u"https://cdn.example.com/nokia.png"_s);
    open();
    ASSERT_TRUE(waitForList({u"Nokia"_s}));

    pickMenuEntry(u"b1"_s, u"edit"_s);
    auto *form = dialog<BrandFormDialog>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isEditing());
    EXPECT_EQ(form->windowTitle(), u"تعديل علامة تجارية"_s);
    EXPECT_EQ(form->saveButton()->text(), u"حفظ"_s);
    EXPECT_EQ(form->nameField()->text(), u"Nokia"_s);
    EXPECT_EQ(form->descriptionField()->text(), u"هواتف فنلندية"_s);
    EXPECT_EQ(form->logoField()->text(), u"https://cdn.example.com/nokia.png"_s);

    shoot(*form, u"brand_form_edit.png"_s);
    setField(form->nameField(), u" Nokia Mobile "_s);
    setField(form->descriptionField(), u"  "_s);
    setField(form->logoField(), u" "_s);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(toastOn(screen), u"✅ انحدّثت الماركة"_s);
    ASSERT_TRUE(waitForList({u"Nokia Mobile"_s}));

    const std::optional<Brand> after = stored(u"b1"_s);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->name, u"Nokia Mobile"_s);
    EXPECT_EQ(after->description, u"هواتف فنلندية"_s);
    EXPECT_EQ(after->logoUrl, std::nullopt);
    // The cloud is told to drop the logo and nothing about the description.
    ASSERT_EQ(queuedBrands().size(), 1);
    // The queue entry carries the change as a map in which a missing key and a null value differ:
    // the null under logoUrl asks for removal, and the absent description means no change.
    const QVariantMap sent = queuedBrands().first().data;
    // Checked before the value, because value() also gives a null variant for a key that is not in
    // the map.
    ASSERT_TRUE(sent.contains(u"logoUrl"_s));
    EXPECT_TRUE(sent.value(u"logoUrl"_s).isNull());
    EXPECT_FALSE(sent.contains(u"description"_s));
    EXPECT_EQ(sent.value(u"name"_s), u"Nokia Mobile"_s);
}

TEST_F(BrandManagementScreenTest, AnEditThatIsNotStoredKeepsTheDialogOpen)
{
    open();
    // An id that names no document: the repository refuses the change.
    Brand broken = brand(u"bad/id"_s, u"Philips"_s);
    // Opened directly, since this brand was never stored and so has no card whose menu could be
    // used.
    BrandFormDialog *form = screen->showEditDialog(broken);
    setField(form->descriptionField(), u"إنارة"_s);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(toastOn(form), u"صار خطأ — حاول مرة ثانية"_s);
    // The failure belongs to the dialog that is still open; the screen behind it must not announce
    // a success.
    EXPECT_NE(toastOn(screen), u"✅ انحدّثت الماركة"_s);
    EXPECT_TRUE(queuedBrands().isEmpty());
}

TEST_F(BrandManagementScreenTest, TheLogoPreviewFollowsTheTypedAddress)
{
    PictureServer server;
    // Only this one address has an answer registered. The missing.png address used further down
    // has none, which is how the preview is brought to its error state.
    server.answer(u"/logos/sony.png"_s, PictureServer::Answer{200, png(QColor(0xFF1565C0u)), "image/png"});
    open();
    BrandFormDialog *form = screen->showAddDialog();
    EXPECT_EQ(form->logoPreview(), nullptr) << "no address, no preview";

    setField(form->nameField(), u"Sony"_s);
    setField(form->logoField(), u"  "_s);
    EXPECT_EQ(form->logoPreview(), nullptr) << "blanks are no address";

    // The address is typed key by key, so the preview sees unfinished addresses first. What counts
    // is the picture shown for the complete one, hence the wait below.
    setField(form->logoField(), server.base() + u"/logos/sony.png"_s);
    SmartImageWidget *preview = form->logoPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->options().width, BrandFormDialog::kPreviewSide);
    EXPECT_EQ(preview->options().height, BrandFormDialog::kPreviewSide);
    EXPECT_EQ(preview->options().fit, ImageFit::contain);
    ASSERT_TRUE(processEventsUntil([&] { return preview->shown() == SmartImageWidget::Shown::picture; }, 20s));
    shoot(*form, u"brand_form_add.png"_s);

    setField(form->logoField(), server.base() + u"/logos/missing.png"_s);
    // The field was emptied and typed anew in between, and an empty field has no preview. The same
    // widget must come back nonetheless, and the checks below go on using the earlier pointer.
    ASSERT_EQ(form->logoPreview(), preview);
    ASSERT_TRUE(processEventsUntil([&] { return preview->shown() == SmartImageWidget::Shown::error; }, 20s));
    EXPECT_NE(preview->findChild<QWidget *>(u"brandLogoBroken"_s), nullptr);
    shoot(*form, u"brand_form_broken_logo.png"_s);

    setField(form->logoField(), QString());
    EXPECT_EQ(form->logoPreview(), nullptr);
}

TEST_F(BrandManagementScreenTest, TheProductsDialogListsTheBrandsProductsFromTheWholeCatalogue)
{
    const Brand samsung = seed(u"b1"_s, u"Samsung"_s);
    seed(u"b2"_s, u"Apple"_s);
    // Linked by text only, with blanks around it and in lower case, so it matches b1 if the
    // comparison trims and ignores case. Its stock of 5 equals the threshold of 5, which already
    // counts as low.
    Product byText = product(u"p1"_s, u"Galaxy A15"_s, u"  samsung "_s);
    byText.category = u"هواتف"_s;
    byText.barcode = u"2012345678901"_s;
    byText.stock = 5;
    byText.lowStockThreshold = 5;
    byText.costPriceInPrimaryCurrency = 180000;
    // Its text differs from the name of b1, so only the id can link it. The stock of 6 lies just
    // above the threshold of 5 and gives no warning. A cost of 0, an empty barcode and the unset
    // category must each leave out their line.
    Product byId = product(u"p2"_s, u"شاحن سريع"_s, u"Samsung Accessories"_s, u"b1"_s);
    byId.stock = 6;
    byId.lowStockThreshold = 5;
    byId.costPriceInPrimaryCurrency = 0;
    byId.barcode = u""_s;
    Product other = product(u"p3"_s, u"iPhone 15"_s, u"Apple"_s, u"b2"_s);
    // The text merely begins with the name of b1 and there is no id, so this product must stay
    // out: the text has to match as a whole.
    Product longer = product(u"p4"_s, u"Galaxy Tab"_s, u"Samsung Mobile"_s);
    Product none = product(u"p5"_s, u"كيبل"_s, std::nullopt);
    none.stock = 0;
    catalogue->setFixedList({other, byText, none, byId, longer});
    // The till's search text does not narrow the brand's products.
    container.read(posSearchQueryProvider)->setText(u"iphone"_s);
    // Proves that the search really narrows the till's own product list to one entry. Without
    // this, the dialog showing both linked products would say nothing about ignoring the search.
    ASSERT_EQ(container.read(productsProvider)->state().products.size(), 1);
    open();
    ASSERT_TRUE(waitForList({u"Apple"_s, u"Samsung"_s}));

    // A click on the card itself opens the products; the products entry of the card's menu leads
    // to the same dialog.
    QTest::mouseClick(screen->card(u"b1"_s), Qt::LeftButton, {}, QPoint(200, 20));
    auto *products = dialog<BrandProductsDialog>();
    ASSERT_NE(products, nullptr);
    EXPECT_EQ(products->titleLabel()->text(), u"منتجات Samsung"_s);
    EXPECT_EQ(products->closeButton()->toolTip(), u"إغلاق"_s);
    // Nine tenths of the window's width and eight tenths of its height, in whole pixels: a window
    // of 720 by 760 gives 648 by 608.
    EXPECT_EQ(products->size(), QSize(window->width() * 9 / 10, window->height() * 8 / 10));
    EXPECT_EQ(products->shownPage(), u"list"_s);
    // Of the five products, p1 matches by text and p2 by id. They appear in catalogue order, where
    // p1 stands before p2.
    EXPECT_EQ(namesOf(products->shownProducts()), (QStringList{u"Galaxy A15"_s, u"شاحن سريع"_s}));

    struct CardRow {
        QString id;
        QString category;  // empty: no line
        QString barcode;
        QString stock;
        QString cost;
        bool lowStock;
    };
    const CardRow rows[] = {
        {u"p1"_s, u"الفئة: هواتف"_s, u"الباركود: 2012345678901"_s, u"المخزون: 5"_s, u"التكلفة: 180,000 د.ع"_s, true},
        {u"p2"_s, {}, {}, u"المخزون: 6"_s, {}, false},
    };
    for (const CardRow &row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        QWidget *card = products->card(row.id);
        ASSERT_NE(card, nullptr);
        // A label that does not exist reads as an empty string, so an empty entry in the table
        // stands for a line the card leaves out.
        const auto text = [card](const char *name) {
            const QLabel *label = card->findChild<QLabel *>(QString::fromLatin1(name));
            return label ? label->text() : QString();
        };
        EXPECT_EQ(text("productCategory"), row.category);
        EXPECT_EQ(text("productBarcode"), row.barcode);
        EXPECT_EQ(text("productStock"), row.stock);
        EXPECT_EQ(text("productCost"), row.cost);
        EXPECT_EQ(text("productPrice"), u"250,000 د.ع"_s);
        EXPECT_EQ(text("productLowStock"), row.lowStock ? u"مخزون منخفض"_s : QString());
    }
    shoot(*products, u"brand_products_dialog.png"_s);

    // The dialog follows the catalogue while it is open.
    Product added = product(u"p6"_s, u"Galaxy Buds"_s, u"SAMSUNG"_s);
    catalogue->setFixedList({added, other, byText, none, byId, longer});
    // Checked without running the event loop first, so the dialog has to take over the new
    // catalogue during setFixedList() itself.
    EXPECT_EQ(namesOf(products->shownProducts()), (QStringList{u"Galaxy Buds"_s, u"Galaxy A15"_s, u"شاحن سريع"_s}));

    QTest::mouseClick(products->closeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(screen->openDialog(), nullptr);
}

TEST_F(BrandManagementScreenTest, ABrandWithoutProductsSaysHowToLinkThem)
{
    seed(u"b1"_s, u"Philips"_s);
    // The catalogue is not empty, but its only product carries another brand's text. The empty
    // page therefore comes from the brand filter and not from a lack of products.
    catalogue->setFixedList({product(u"p1"_s, u"مكواة"_s, u"Tefal"_s)});
    open();
    ASSERT_TRUE(waitForList({u"Philips"_s}));
    pickMenuEntry(u"b1"_s, u"products"_s);
    auto *products = dialog<BrandProductsDialog>();
    ASSERT_NE(products, nullptr);
    EXPECT_EQ(products->shownPage(), u"empty"_s);
    EXPECT_EQ(products->emptyHint()->text(), u"قم بإضافة منتجات وربطها بعلامة \"Philips\" التجارية"_s);
    shoot(*products, u"brand_products_dialog_empty.png"_s);
}

TEST_F(BrandManagementScreenTest, DeletingAsksFirstAndTheBrandLeavesTheList)
{
    seed(u"b1"_s, u"Nokia"_s);
    seed(u"b2"_s, u"Sony"_s);
    open();
    ASSERT_TRUE(waitForList({u"Nokia"_s, u"Sony"_s}));

    pickMenuEntry(u"b1"_s, u"delete"_s);
    auto *confirm = dialog<BrandDeleteDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->windowTitle(), u"🗑️ تأكيد الحذف"_s);
    EXPECT_EQ(confirm->messageLabel()->text(),
              u"هل أنت متأكد من حذف العلامة التجارية \"Nokia\"؟\n\nهذا الإجراء لا يمكن التراجع عنه."_s);
    EXPECT_EQ(confirm->cancelButton()->text(), u"ارجع"_s);
    EXPECT_EQ(confirm->deleteButton()->text(), u"امسح"_s);
    shoot(*confirm, u"brand_delete_confirmation.png"_s);

    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(screen->openDialog(), nullptr);
    // Cancelling must leave the stored record active, not just close the dialog.
    EXPECT_TRUE(stored(u"b1"_s)->isActive);

    pickMenuEntry(u"b1"_s, u"delete"_s);
    confirm = dialog<BrandDeleteDialog>();
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->deleteButton(), Qt::LeftButton);
    // The list is waited for because the deletion runs as a task; the checks after it rely on that
    // task being finished.
    ASSERT_TRUE(waitForList({u"Sony"_s}));
    EXPECT_EQ(screen->openDialog(), nullptr);
    EXPECT_EQ(toastOn(screen), u"🗑️ انمسحت الماركة"_s);
    // Deleting keeps the local record and only clears its active flag, so the lookup still finds
    // b1 although the list no longer shows it.
    EXPECT_FALSE(stored(u"b1"_s)->isActive);
}

TEST_F(BrandManagementScreenTest, AFailedDeleteClosesTheConfirmationWithTheRedMessage)
{
    open();
    // Without a shop the controller refuses every delete.
    shop->setShopState(ShopState::none());
    // Nothing was seeded, so there is no card to start from and the confirmation is opened
    // directly.
    BrandDeleteDialog *confirm = screen->showDeleteConfirmation(brand(u"b1"_s, u"Nokia"_s));
    QTest::mouseClick(confirm->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(till->machine.runUntil([&] { return screen->openDialog() == nullptr; }, 5s));
    // The message appears on the screen because the confirmation closes even on failure. The add
    // and edit form differs: it stays open and shows the same message on itself.
    EXPECT_EQ(toastOn(screen), u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_EQ(AppToast::of(screen)->kind(), ToastKind::error);
}

} // namespace
} // namespace norvale::test
