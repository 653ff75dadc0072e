/*
 * Drives the add and edit form for products against an embedded cloud, a local store and a
 * scripted picture picker. The fixture signs an owner in, seeds the shop in the cloud and waits
 * for it to load; the tests then open the form on a navigator, fill its holders and save. Results
 * are read back from the draft the form built, the local records, the sync queue or the cloud.
 * Time comes from a fake clock that waitFor moves forward while it runs the event loop. The second
 * fixture adds another till on the same cloud to check that both machines' changes survive.
 */
#include "features/products/presentation/product_form_screen.h"

#include "../../../shared/widgets/kit_test_theme.h"
#include "../products_from_drawer.h"

#include "features/employees/shop_machine.h"

#include "core/cloud/embedded/embedded_cloud.h"
#include "core/auth_gate/sync_shop_scope.h"
#include "core/images/image_upload_processor.h"
#include "core/images/local_image_service.h"
#include "core/cloud/cloud_file_store.h"
#include "core/sync/cloud_sync_writer.h"
#include "shared/utils/barcode_utils.h"
#include "core/config/cloud_providers.h"
#include "core/routing/navigator.h"
#include "features/categories/domain/category.h"
#include "features/employees/application/employee_providers.h"
#include "features/employees/application/current_employee.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/products/presentation/product_table_view.h"
#include "features/products/presentation/widgets/product_image_widget.h"
#include "core/images_ui/smart_image_widget.h"
#include "features/discounts/data/product_discount_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/application/catalogue_providers.h"
#include "core/sync/sync_service.h"
#include <QLineEdit>
#include "shared/widgets/validated_text_field.h"
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include "features/products/application/product_entry_result.h"
#include "shared/utils/shop_date_utils.h"
#include <QCheckBox>
#include <QLabel>
#include "core/services/local_storage_service.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "features/products/application/product_variant_controller.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/image_picker.h"
#include "shared/theme/app_fonts.h"
#include "support/fake_cloud_auth.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"
#include "features/products/data/product_picture_records.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/domain/exchange_rate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QScopeGuard>
#include <QThread>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Hands back the files it is given, as many as the form asks for, and counts the asks.
class ScriptedImagePicker final : public ImagePicker {
public:
    // The list is not used up by a pick: it is offered again on the next one until a test sets
    // another.
    QStringList next;
    int asks = 0;
    QCoro::Task<QStringList> pickMultiImage(QWidget *, Request request) override
    {
        ++asks;
        // Cuts the list to the number the form allows. With two files prepared and room for one,
        // the form receives one, which is what PickingStopsAtFivePictures relies on.
        co_return next.mid(0, request.maxCount);
    }
};

// The application's variant controller, whose batches fail while `failing` holds.
class FailingVariantController final : public ProductVariantController {
public:
    using ProductVariantController::ProductVariantController;
    bool failing = true;
    int calls = 0;
    QCoro::Task<VariantBatchResult> addVariants(QString productId, QString shopId,
                                                QList<ProductVariant> variants) override
    {
        ++calls;
        // An empty result reports nothing created, and the real controller is not called, so no
        // variant is stored while the failure lasts.
        if (failing)
            co_return VariantBatchResult{};
        co_return co_await ProductVariantController::addVariants(productId, shopId, variants);
    }
};

// Types text as a keyboard does, Arabic letters and digits included (QTest's key clicks know
// only ASCII).
void type(QWidget *widget, const QString &text)
{
    // Each character goes out as its own event with an unknown key code, so the widget has just
    // the text to work from, as with letters that have no key code of their own.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The line edit a person reads under this label.
QLineEdit *fieldNamed(QWidget *page, const QString &label)
{
    // Hidden edits are skipped, since a card that is switched off may hold a field of the same
    // name. The result is null when nothing matches, so callers assert it before use.
    for (QLineEdit *edit : page->findChildren<QLineEdit *>())
        if (edit->accessibleName() == label && edit->isVisible())
            return edit;
    return nullptr;
}

// The name's field, which writes its holder only with a valid name.
QLineEdit *nameField(QWidget *page)
{
    for (ValidatedTextField *field : page->findChildren<ValidatedTextField *>())
        if (field->label() == u"اسم المنتج"_s)
            return field->lineEdit();
    return nullptr;
}

// Holds one signed-in shop on one machine. The members build on each other in their order of
// declaration: the cloud needs the folder and the clock, the machine needs the cloud and the
// clock. Destruction runs the other way round, so a reordering would leave one of them with a
// reference to something not yet built or already gone.
class ProductFormScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installKitTheme(); }

    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // The overrides are registered before the first read in this method, so that whatever is
        // built from the container later gets these versions. The shop source is the real shop
        // controller, which makes the form follow the shop that is loaded from the cloud below.
        container().overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        container().overrideWithValue<ImagePicker>(imagePickerProvider, picker);
        // The factory runs when the provider is first read, so the variants member stays null
        // until then. A test that wants to make batches fail has to read the provider first.
        container().overrideWith<ProductVariantController>(productVariantControllerProvider, [this](ProviderContainer &c) {
            variants = std::make_shared<FailingVariantController>(c.read(productVariantRepositoryProvider));
            variants->failing = false;
            return variants;
        });
        // The new account's uid also serves as the shop's id and as its owner id, which is why
        // ownerUid is passed as the shop id throughout the tests.
        ownerUid = norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                       .user.uid;
        // Written through the cloud's trusted database instead of the client. The two features
        // switched on here are the ones the variant and expiry tests work with.
        norvale::waitFor(cloud.trustedDatabase().set(
            CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid}),
            {{u"id"_s, ownerUid},
             {u"ownerId"_s, ownerUid},
             {u"name"_s, u"متجر النور"_s},
             {u"businessType"_s, u"retail"_s},
             {u"shopFeatures"_s, QVariantMap{{u"advancedVariants"_s, true}, {u"expiryTracking"_s, true}}}}));
        shop = container().read(shopControllerProvider);
        // Asserted because the tests depend on a loaded shop; without one they would fail later
        // and less clearly.
        ASSERT_TRUE(waitFor([&] { return shop->state().status == ShopController::Status::data && shop->state().shop; }));
        navigator = std::make_unique<Navigator>();
        navigator->resize(900, 1200);
        navigator->setRoot(new QWidget);
        navigator->show();
    }

    void TearDown() override
    {
        // The navigator goes first, and its pages with it. The events are then drained while the
        // machine, the cloud and the clock still exist, so that work left behind by a page does
        // not run after they are gone.
        navigator.reset();
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    ProviderContainer &container() { return *machine.container; }
    ProductRepository &products() { return *container().read(productRepositoryProvider); }
    SyncQueue &queue() { return *container().read(syncQueueProvider); }

    // The limit is measured in real time, while the fake clock moves 2 ms on each pass that does
    // not yet meet the condition. Application code that waits on the fake clock therefore gets on
    // only while somebody is waiting here. The condition is tested once more after the limit, so a
    // change in the very last pass still counts.
    bool waitFor(const std::function<bool()> &condition, int limitMs = 30'000)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (condition())
                return true;
            clock.advance(std::chrono::milliseconds(2));
            QThread::msleep(1);
        }
        return condition();
    }
    // Waits for a span of real time with no condition to end it early. It suits cases where
    // something should have happened or should stay absent; where a result can be observed,
    // waitFor is quicker and steadier.
    void settle(int ms = 300)
    {
        QElapsedTimer spent;
        spent.start();
        waitFor([&] { return spent.elapsed() > ms; });
    }

    // Pushes a new form on top of whatever is open and clears closed, so that the flag speaks
    // about this form. savedResult keeps its former value until the form finishes, and therefore
    // means something only together with closed.
    ProductFormScreen *open(std::optional<Product> product, bool editing, std::optional<QString> name = std::nullopt)
    {
        auto *form = new ProductFormScreen(container(), std::move(product), editing, std::move(name));
        navigator->push(form);
        closed = false;
        QObject::connect(form, &ProductFormScreen::finished, form, [this](bool saved) {
            closed = true;
            savedResult = saved;
        });
        return form;
    }

    // Starts the save and returns when the form has stopped loading or has been destroyed; the
    // guarded pointer covers the second case. A refused save ends in the same way as a successful
    // one, so the caller has to check closed. The short wait at the end leaves time for what
    // follows the save, such as closing the page.
    void save(ProductFormScreen *form)
    {
        startDetached(form->_submitForm(), u"test save"_s);
        QPointer<ProductFormScreen> alive(form);
        waitFor([&] { return !alive || !alive->isLoading(); });
        settle(100);
    }

    // Creates the product through the repository, with an opening stock at the given cost, and
    // returns the stored version with its id. The three price tiers are equal, so a test that
    // changes one of them can tell which tier was touched.
    Product seed(const QString &name, int stock, double cost, double retail)
    {
        Product p;
        p.name = name;
        p.pricesIqd = {{u"retail"_s, retail}, {u"wholesale"_s, retail}, {u"vip"_s, retail}};
        p.costPriceInPrimaryCurrency = cost;
        p.stock = stock;
        p.shopId = ownerUid;
        p.barcode = BarcodeUtils::generateEAN13(u"55"_s);
        return machine.run(products().createProductWithInitialStock(ownerUid, p, cost));
    }

    std::optional<Product> stored(const QString &id) { return ProductLocalRecords(*machine.local).getProduct(ownerUid, id); }

    // Returns every local match and not just the first, because several tests count the result to
    // prove that a save did not create the product twice.
    QList<Product> named(const QString &name)
    {
        QList<Product> found;
        for (const Product &p : products().localProducts(ownerUid))
            if (p.name == name)
                found.append(p);
        return found;
    }

    // Looks at the uploads still waiting in the queue. A picture that has been sent or withdrawn
    // no longer appears.
    QStringList uploadIds()
    {
        QStringList ids;
        for (const SyncTransaction &t : queue().list().records)
            if (t.operation == SyncOperation::uploadProductImage)
                ids.append(t.id);
        return ids;
    }

    // The file holds JPEG data whatever its name says.
    // PicturesAreQueuedOnceAndARemovedOneIsWithdrawn relies on this with two.png, which has to be
    // uploaded as image/jpeg.
    QString picture(const QString &name)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = folder.filePath(name);
        image.save(path, "JPG");
        return path;
    }

    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'773'219'600'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    std::shared_ptr<ScriptedImagePicker> picker = std::make_shared<ScriptedImagePicker>();
    QString ownerUid;
    std::shared_ptr<ShopController> shop;
    std::unique_ptr<Navigator> navigator;
    std::shared_ptr<FailingVariantController> variants;
    bool closed = false;
    bool savedResult = false;
};

// An existing product fills the holders from its stored values. The plain unit also fills the
// purchase and sale units, which the product does not set. A new form takes the name it was opened
// with, starts at stock 0 and leaves the barcode empty, since one is generated during the save.
TEST_F(ProductFormScreenTest, OpensWithTheStoredValues)
{
    Product p = seed(u"مسطرة"_s, 3, 1000, 1500);
    p.unit = u"قطعة"_s;
    p.batchNumber = u"B-7"_s;
    ProductFormScreen *form = open(p, true);
    EXPECT_EQ(form->holders().retailIqd.text(), u"1500.0"_s);
    EXPECT_EQ(form->holders().unit.text(), u"قطعة"_s);
    EXPECT_EQ(form->holders().purchaseUnit.text(), u"قطعة"_s);
    EXPECT_EQ(form->holders().saleUnit.text(), u"قطعة"_s);
    EXPECT_TRUE(form->showExpiryFields()) << "a batch number without expiry opens the expiry fields";

    ProductFormScreen *fresh = open(std::nullopt, false, u"ممحاة"_s);
    EXPECT_EQ(fresh->holders().name.text(), u"ممحاة"_s);
    EXPECT_EQ(fresh->holders().stock.text(), u"0"_s);
    EXPECT_TRUE(fresh->holders().barcode.text().isEmpty());
}

// 22:30 UTC is 01:30 on the next day in Iraq, three hours ahead, so 4 March has to show as 5
// March. The form is opened again under each zone, because the text is built when it opens; a date
// taken from the process's zone would read 4 March in both.
TEST_F(ProductFormScreenTest, AnExpiryStoredLateInTheUtcDayShowsTheNextIraqDay)
{
    Product p = seed(u"حليب"_s, 0, 500, 750);
    p.expiryDate = Timestamp::fromIso(u"2027-03-04T22:30:00Z"_s);
    for (const char *zone : {"UTC", "America/New_York"}) {
        qputenv("TZ", zone);
        ProductFormScreen *form = open(p, true);
        EXPECT_EQ(form->holders().expiryDate.text(), u"2027-03-05"_s) << zone;
    }
    qunsetenv("TZ");
}

// Each cost field writes the other, so an unguarded pair would keep answering itself. At the rate
// in force 15000 dinars become 10.00 dollars, and 10 dollars become 15000 dinars again. Which
// field leads depends on the chosen currency.
TEST_F(ProductFormScreenTest, TheCostConvertsEachWayWithoutALoop)
{
    ProductFormScreen *form = open(std::nullopt, false);
    form->holders().costIqd.setText(u"15000"_s);
    EXPECT_EQ(form->holders().costUsd.text(), u"10.00"_s);
    form->_onCostCurrencyChanged(u"USD"_s);
    form->holders().costUsd.setText(u"10"_s);
    EXPECT_EQ(form->holders().costIqd.text(), u"15000"_s);
    // Typing dollars while the cost is in dinars leaves the dinars alone.
    form->_onCostCurrencyChanged(u"IQD"_s);
    form->holders().costIqd.setText(u"9000"_s);
    form->holders().costUsd.setText(u"99"_s);
    EXPECT_EQ(form->holders().costIqd.text(), u"9000"_s);
}

// The prefix is two digits taken from the shop id: a12b3 gives 12, the single digit in x7y is
// padded to 07, and an id without digits, or no id, gives 99. The code itself starts with 2
// followed by that prefix, and its check digit has to hold.
TEST_F(ProductFormScreenTest, AutomaticBarcodesTakeTheShopPrefixInTheInStoreRange)
{
    struct Case {
        std::optional<QString> shopId;
        const char *prefix;
    };
    for (const Case &c : {Case{u"shop-abc"_s, "99"}, Case{u"x7y"_s, "07"}, Case{u"a12b3"_s, "12"},
                          Case{std::nullopt, "99"}}) {
        const QString prefix = ProductFormScreen::_barcodePrefixOf(c.shopId);
        EXPECT_EQ(prefix, QString::fromLatin1(c.prefix));
        const QString code = BarcodeUtils::generateEAN13(prefix);
        EXPECT_TRUE(code.startsWith(u"2"_s + prefix)) << code.toStdString();
        EXPECT_TRUE(BarcodeUtils::isValidEAN13(code));
    }
}

// A wholesale price of 0 and an empty vip price both take the retail price, so the three tiers end
// at 25000. With dollars chosen as the cost currency the draft leaves the dinar cost unset and
// carries the currency and the unit cost of 10 instead. The empty barcode field is filled by the
// save.
TEST_F(ProductFormScreenTest, AnAddBuildsThePriceMapsAndTheDollarDraft)
{
    ProductFormScreen *form = open(std::nullopt, false);
    auto &h = form->holders();
    h.name.setText(u"سماعة بلوتوث"_s);
    h.retailIqd.setText(u"25000"_s);
    h.wholesaleIqd.setText(u"0"_s);
    form->_onCostCurrencyChanged(u"USD"_s);
    h.costUsd.setText(u"10"_s);
    h.stock.setText(u"2"_s);
    save(form);
    ASSERT_TRUE(form->lastDraft().has_value());
    const ProductDraft &d = *form->lastDraft();
    EXPECT_EQ(d.pricesIqd, (PriceMap{{u"retail"_s, 25000}, {u"wholesale"_s, 25000}, {u"vip"_s, 25000}}));
    EXPECT_EQ(d.pricesUsd, (PriceMap{{u"retail"_s, 0}, {u"wholesale"_s, 0}, {u"vip"_s, 0}}));
    EXPECT_FALSE(d.cost.has_value());
    EXPECT_EQ(d.lastPurchaseCurrency, u"USD"_s);
    EXPECT_EQ(d.lastUnitCostInPurchaseCurrency, 10);
    EXPECT_TRUE(d.barcode->startsWith(u"2"_s));
    ASSERT_TRUE(closed);
    EXPECT_TRUE(savedResult);
    EXPECT_EQ(named(u"سماعة بلوتوث"_s).size(), 1);
}

// The three submissions follow each other without a pass of the event loop in between, so the
// second and third arrive while the first is still under way. One product, one closed form and no
// dialog show that they were ignored and not merely refused.
TEST_F(ProductFormScreenTest, TwoPressesAndAnEnterWhileSavingCreateOneProduct)
{
    ProductFormScreen *form = open(std::nullopt, false);
    form->holders().name.setText(u"دفتر"_s);
    form->holders().retailIqd.setText(u"2000"_s);
    form->holders().costIqd.setText(u"1200"_s);
    form->holders().stock.setText(u"4"_s);
    // A picture makes the save wait on its worker, the moment a second press would land.
    picker->next = {picture(u"cover.jpg"_s)};
    startDetached(form->_pickImage(), u"pick"_s);
    settle();
    startDetached(form->_submitForm(), u"first press"_s);
    startDetached(form->_submitForm(), u"second press"_s);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    // A second save would be refused as a known name, with its dialog: none may open.
    bool refusalShown = false;
    // The condition asks for the closed form and the dialog together. When things go well the
    // dialog never comes, so the wait runs its full 3 seconds and gives a late dialog time to
    // appear. The flag is only ever raised, which means a dialog that opens and closes again is
    // still noticed.
    waitFor([&] {
        for (QWidget *w : QApplication::allWidgets())
            refusalShown |= w->objectName() == u"productFormNotSavedDialog"_s;
        return closed && refusalShown;
    }, 3000);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(savedResult);
    EXPECT_FALSE(refusalShown);
    EXPECT_EQ(named(u"دفتر"_s).size(), 1);
}

// The stock holder is left at its initial 0, which has to pass as a valid amount and not as a
// missing one.
TEST_F(ProductFormScreenTest, AProductMayStartAtStockZero)
{
    ProductFormScreen *form = open(std::nullopt, false);
    form->holders().name.setText(u"قلم حبر"_s);
    form->holders().retailIqd.setText(u"1000"_s);
    form->holders().costIqd.setText(u"600"_s);
    save(form);
    ASSERT_TRUE(closed);
    const QList<Product> made = named(u"قلم حبر"_s);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].stock, 0);
}

// The form was opened on a stock of 10 without a discount, and the stored record changes
// underneath it. If the save wrote back the whole product as it was opened, the stock would return
// to 10 and the discount would vanish. Both the local record and the queued update are checked,
// because an update that carried the stock would undo the sale in the cloud even with a correct
// local record.
TEST_F(ProductFormScreenTest, AnEditWritesOnlyWhatTheFormChanged)
{
    const Product p = seed(u"شاي محمود"_s, 10, 8000, 11500);
    ProductFormScreen *form = open(p, true);
    // While the form is open, a sale takes 2 and a discount is set elsewhere.
    Product meanwhile = *stored(*p.id);
    meanwhile.stock = 8;
    meanwhile.isOnSale = true;
    meanwhile.discountPercentage = 15;
    meanwhile.lastPurchaseCurrency = u"USD"_s;
    meanwhile.lastUnitCostInPurchaseCurrency = 5.5;
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, meanwhile);

    form->holders().name.setText(u"شاي محمود الأصلي"_s);
    save(form);
    ASSERT_TRUE(closed) << form->shownMessages().join(u" | "_s).toStdString();
    const std::optional<Product> now = stored(*p.id);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->name, u"شاي محمود الأصلي"_s);
    EXPECT_EQ(now->stock, 8);
    EXPECT_TRUE(now->isOnSale);
    EXPECT_EQ(now->discountPercentage, 15);
    EXPECT_EQ(now->costPriceInPrimaryCurrency, 8000);
    EXPECT_EQ(now->lastPurchaseCurrency, u"USD"_s);
    EXPECT_EQ(now->lastUnitCostInPurchaseCurrency, 5.5);
    bool sawUpdate = false;
    // The queue also holds the entries made by seeding the product, so the loop picks the updates
    // of this product. The flag makes sure that at least one was seen; otherwise the checks inside
    // the loop could pass without running.
    for (const SyncTransaction &t : queue().list().records)
        if (t.documentId == *p.id && t.operation == SyncOperation::update) {
            sawUpdate = true;
            EXPECT_TRUE(t.data.contains(u"name"_s));
            EXPECT_FALSE(t.data.contains(u"stock"_s));
            EXPECT_FALSE(t.data.contains(u"discountPercentage"_s));
        }
    EXPECT_TRUE(sawUpdate);
}

// Two different refusals are tried on one form that already holds a picked picture: variants on a
// product with 5 pieces in stock, then a barcode that belongs to another product. The picture must
// not reach the product's folder until a save goes through, or each refused attempt would leave a
// stray file behind.
TEST_F(ProductFormScreenTest, EditRefusalsComeBeforeAnythingIsStored)
{
    const Product other = seed(u"سكر"_s, 1, 900, 1250);
    const Product p = seed(u"رز"_s, 5, 1000, 1500);
    ProductFormScreen *form = open(p, true);
    picker->next = {picture(u"a.jpg"_s)};
    startDetached(form->_pickImage(), u"pick"_s);
    settle();
    ASSERT_EQ(form->newImages().size(), 1);
    form->setHasVariants(true);
    save(form);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(form->shownMessages().contains(
        u"لا يمكن تفعيل المتغيرات لمنتج لديه مخزون. صفّر المخزون أولاً عبر الجرد/تعديل المخزون ثم فعّل المتغيرات."_s));
    form->setHasVariants(false);
    form->holders().barcode.setText(*other.barcode);
    save(form);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(form->shownMessages().contains(u"باركود مستخدم بمنتج آخر: سكر"_s));
    // No picture was stored by either refusal.
    const QDir productFolder(container().read(localImageServiceProvider)->imageRoot() + u"/image/"_s + ownerUid +
                             u"/products/"_s + *p.id);
    // A folder that does not exist lists no files either, so the check holds whether or not the
    // folder has been created by now.
    EXPECT_TRUE(productFolder.entryList(QDir::Files).isEmpty());
    // The product's own barcode is accepted.
    form->holders().barcode.setText(*p.barcode);
    save(form);
    EXPECT_TRUE(closed);
    // The picture picked before the refusals is still held by the form, and the accepted save
    // stores it exactly once.
    EXPECT_EQ(productFolder.entryList(QDir::Files).size(), 1);
}

// Follows pictures from picking to the cloud. The queue starts with two uploads; the edit removes
// one picture and adds another, 2 - 1 + 1 = 2, and a later edit of the notes adds none. Being
// offline keeps the entries in the queue, where they can be counted, and gives the removal the
// chance to withdraw an upload before it is sent.
TEST_F(ProductFormScreenTest, PicturesAreQueuedOnceAndARemovedOneIsWithdrawn)
{
    machine.setOnline(false);
    ProductFormScreen *form = open(std::nullopt, false);
    form->holders().name.setText(u"حقيبة"_s);
    form->holders().retailIqd.setText(u"30000"_s);
    form->holders().costIqd.setText(u"20000"_s);
    form->holders().stock.setText(u"1"_s);
    picker->next = {picture(u"one.jpg"_s), picture(u"two.png"_s)};
    startDetached(form->_pickImage(), u"pick"_s);
    settle();
    save(form);
    ASSERT_TRUE(closed);
    const QList<Product> made = named(u"حقيبة"_s);
    ASSERT_EQ(made.size(), 1);
    const Product bag = made[0];
    ASSERT_EQ(bag.imageUrls.size(), 2);
    // The references still carry a temporary folder name after the save, as the pictures were
    // stored while the product was being created.
    for (const QString &ref : bag.imageUrls)
        EXPECT_TRUE(ref.contains(u"/products/temp_"_s)) << ref.toStdString();
    EXPECT_EQ(uploadIds().size(), 2);

    // Edit: remove the first, add one, save; then save again from a new form.
    form = open(*stored(*bag.id), true);
    form->_deleteImage(0);
    picker->next = {picture(u"three.jpg"_s)};
    startDetached(form->_pickImage(), u"pick"_s);
    settle();
    save(form);
    ASSERT_TRUE(closed);
    // A second form on the same product changes just the notes. The pictures it finds are still
    // waiting for upload and must not be queued again.
    form = open(*stored(*bag.id), true);
    form->holders().notes.setText(u"على الرف العلوي"_s);
    save(form);
    ASSERT_TRUE(closed);
    const QStringList ids = uploadIds();
    EXPECT_EQ(ids.size(), 2) << ids.join(u", "_s).toStdString();
    // The id of an upload is built from the product and the reference, so the entry for the
    // removed picture can be looked up exactly.
    EXPECT_FALSE(ids.contains(ProductFormScreen::uploadQueueId(*bag.id, bag.imageUrls[0])));
    EXPECT_EQ(stored(*bag.id)->imageUrls.size(), 2);

    // Online: each kept picture goes up once, and the removed one never reaches the cloud.
    machine.setOnline(true);
    auto &service = *container().read(syncServiceProvider);
    // As the application does once its store is open: the engine sends the pictures through the
    // uploader, and the records of the shop signed in (nothing before one is named).
    ProductPictureRecords pictures(*machine.local);
    ImageUploadProcessor uploads(machine.client->database(), machine.client->fileStore(),
                                 *container().read(localImageServiceProvider), *machine.local, pictures, clock);
    CloudSyncWriter &writer = container().read(syncComponentsProvider)->writer();
    writer.setUploadHandler(&uploads);
    // The writer keeps a pointer to the local processor. The guard is declared after the processor
    // and therefore runs before it is destroyed, also when an assertion leaves the test early.
    const auto unhook = qScopeGuard([&] { writer.setUploadHandler(nullptr); });
    followSignedInShop(service, *shop);
    SyncPassReport report;
    // One pass need not empty the queue, so passes are repeated until it is empty or 20 seconds
    // are over. The report of the last pass is kept for the failure message below.
    waitFor([&] {
        report = machine.run(service.syncNow());
        return queue().list().records.isEmpty();
    }, 20'000);
    QStringList left;
    for (const SyncTransaction &t : queue().list().records)
        left.append(t.operationName + u' ' + t.id + u" tries "_s + QString::number(t.retryCount) + u' '
                    + t.data.value(sync_keys::lastFailureReason).toString());
    ASSERT_TRUE(left.isEmpty()) << left.join(u", "_s).toStdString() << " held back " << report.heldBack << " status "
                                << int(report.status) << " failed " << report.failed << " applied " << report.applied;
    const QVariantMap doc = *norvale::waitFor(cloud.trustedDatabase().get(
                                                  CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s, *bag.id})))
                                 .data();
    QStringList addresses;
    for (const QVariant &entry : doc.value(u"imageUrls"_s).toList())
        addresses.append(entry.toString());
    ASSERT_EQ(addresses.size(), 2) << addresses.join(u", "_s).toStdString();
    EXPECT_NE(addresses[0], addresses[1]);
    // The last part of the reference is the file name, which identifies the picture in the cloud
    // addresses and in the file store.
    const QString removed = bag.imageUrls[0].section(u'/', -1);
    for (const QString &address : addresses) {
        EXPECT_TRUE(address.startsWith(u"http"_s)) << address.toStdString();
        EXPECT_FALSE(address.contains(removed)) << address.toStdString();
    }
    EXPECT_EQ(stored(*bag.id)->imageUrls, addresses) << "the local record holds the addresses";
    bool removedStored = true;
    try {
        // Asking for the metadata of an object that is not stored throws, and here that is the
        // expected outcome. The flag starts as true so that a call which returns normally counts
        // as a failure.
        machine.run(machine.client->fileStore().getMetadata(
            ImageUploadProcessor::objectPath(ImageUploadProcessor::Target::Product, ownerUid, *bag.id, removed)));
    } catch (const std::exception &) {
        removedStored = false;
    }
    EXPECT_FALSE(removedStored) << "the removed picture was uploaded";
    // "two.png" holds JPEG bytes: it goes up as what it holds, not as its name says.
    QString pngName;
    for (const QString &ref : bag.imageUrls)
        if (ref.endsWith(u".png"_s))
            pngName = ref.section(u'/', -1);
    ASSERT_FALSE(pngName.isEmpty()) << bag.imageUrls.join(u", "_s).toStdString();
    const CloudFileMetadata png = machine.run(machine.client->fileStore().getMetadata(
        ImageUploadProcessor::objectPath(ImageUploadProcessor::Target::Product, ownerUid, *bag.id, pngName)));
    EXPECT_EQ(png.contentType, u"image/jpeg"_s);
    EXPECT_EQ(shop->state().status, ShopController::Status::data) << "the shop stays loaded through the offline spell";
}

// The climbing reference starts in the product's folder, owner/products/id, and its two steps up
// lead to owner/x. A real picture is copied to exactly that place. Without it the reference would
// fail simply because no file is there, and the test would say nothing about references that leave
// their folder.
TEST_F(ProductFormScreenTest, AReferenceOutsideTheImageFolderIsNeitherDrawnNorUploaded)
{
    Product p = seed(u"مصباح"_s, 0, 3000, 5000);
    auto *images = container().read(localImageServiceProvider).get();
    // A picture of the product's own, and a reference that climbs to a real picture two folders up.
    const QString own = machine.run(images->saveProductImageLocally(picture(u"lamp.jpg"_s), *p.id, ownerUid));
    const QString climbing = u"local://"_s + ownerUid + u"/products/"_s + *p.id + u"/../../x"_s;
    const QString landing = images->imageRoot() + u"/image/"_s + ownerUid + u"/x"_s;
    ASSERT_TRUE(QFile::copy(picture(u"outside.jpg"_s), landing));
    p.imageUrls = {own, climbing};
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, p);
    ProductFormScreen *form = open(*stored(*p.id), true);
    EXPECT_FALSE(images->getLocalImageFile(climbing)) << "nothing to draw";

    // The thumbnails: the product's own picture is drawn, the climbing one is not.
    const auto thumbnailOf = [&](const QString &reference) -> ProductImageWidget * {
        for (ProductImageWidget *w : form->findChildren<ProductImageWidget *>())
            if (w->reference() == reference)
                return w;
        return nullptr;
    };
    ASSERT_TRUE(thumbnailOf(own));
    ASSERT_TRUE(thumbnailOf(climbing));
    // The check that the climbing thumbnail shows no picture would also pass while it is still
    // being resolved. The wait therefore lasts until that has ended, so the result is final.
    ASSERT_TRUE(waitFor([&] {
        return thumbnailOf(own)->image()->source() && thumbnailOf(climbing)->image()->source() &&
               !thumbnailOf(climbing)->image()->isResolving();
    }, 10'000));
    EXPECT_EQ(thumbnailOf(own)->image()->shown(), SmartImageWidget::Shown::picture);
    EXPECT_NE(thumbnailOf(climbing)->image()->shown(), SmartImageWidget::Shown::picture);
    EXPECT_EQ(thumbnailOf(climbing)->image()->source()->type, _ImageType::none);

    form->holders().notes.setText(u"للغرفة"_s);
    // The page has already been popped when its messages are read, so the guarded pointer confirms
    // that the object still exists before it is used again.
    QPointer<ProductFormScreen> guard(form);
    save(form);
    ASSERT_TRUE(closed);
    ASSERT_TRUE(guard) << "the closed page is still there to read";
    EXPECT_EQ(uploadIds(), QStringList{ProductFormScreen::uploadQueueId(*p.id, own)}) << "only the own picture goes up";
    EXPECT_TRUE(form->shownMessages().contains(u"⚠️ 1 صورة ما انحفظت أو ما انضافت للرفع"_s))
        << form->shownMessages().join(u" | "_s).toStdString();
}

// The product holds four of the five pictures allowed. Two are prepared, but the form asks for one
// and gets one. The next attempt stops before the picker opens, so the number of asks stays at 1
// and a message gives the limit.
TEST_F(ProductFormScreenTest, PickingStopsAtFivePictures)
{
    Product p = seed(u"ساعة"_s, 0, 1000, 2000);
    p.imageUrls = {u"https://a/1.jpg"_s, u"https://a/2.jpg"_s, u"https://a/3.jpg"_s, u"https://a/4.jpg"_s};
    ProductFormScreen *form = open(p, true);
    picker->next = {picture(u"x.jpg"_s), picture(u"y.jpg"_s)};
    startDetached(form->_pickImage(), u"pick"_s);
    settle();
    EXPECT_EQ(form->newImages().size(), 1);
    startDetached(form->_pickImage(), u"pick"_s);
    settle();
    EXPECT_EQ(picker->asks, 1) << "five held: the picker does not open";
    EXPECT_TRUE(form->shownMessages().contains(u"الحد الأقصى 5 صور لكل منتج"_s));
    const QStringList before = form->existingImageUrls();
    // Neither call may change the stored pictures: the one at index 0 is already the default, and
    // index 4 lies past the four stored ones, 0 to 3. Making index 2 the default afterwards moves
    // the third picture to the front.
    form->_setDefaultImage(0);
    form->_deleteImage(4);
    EXPECT_EQ(form->existingImageUrls(), before);
    form->_setDefaultImage(2);
    EXPECT_EQ(form->existingImageUrls().first(), u"https://a/3.jpg"_s);
}

// Each case opens a new form, makes one change and goes back. Leaving asks exactly when the form
// is dirty. Switching the cost currency does not count as a change, even though the form may
// convert the amounts, so looking at the cost in dollars does not bring up the question.
TEST_F(ProductFormScreenTest, LeavingAsksOnlyAfterAChange)
{
    struct Case {
        const char *name;
        std::function<void(ProductFormScreen *)> change;
        bool asks;
    };
    const Product p = seed(u"كوب"_s, 0, 500, 1000);
    const QList<Case> cases{
        {"nothing", [](ProductFormScreen *) {}, false},
        {"name", [](ProductFormScreen *f) { f->holders().name.setText(u"كوب كبير"_s); }, true},
        {"category", [](ProductFormScreen *f) { f->onCategoryChanged(u"أدوات"_s); }, true},
        {"switch", [](ProductFormScreen *f) { f->setShowExpiryFields(true); }, true},
        {"picture", [](ProductFormScreen *f) { f->_deleteImage(0); }, true},
        {"cost conversion", [](ProductFormScreen *f) { f->_onCostCurrencyChanged(u"USD"_s); }, false},
    };
    for (const Case &c : cases) {
        Product withPicture = p;
        withPicture.imageUrls = {u"https://a/1.jpg"_s};
        ProductFormScreen *form = open(withPicture, true);
        c.change(form);
        EXPECT_EQ(form->isDirty(), c.asks) << c.name;
        const int depth = navigator->depth();
        // goBack gives the page the chance to ask, while pop below leaves at once. The cases with
        // a dialog need the second one to get away after the question was cancelled.
        navigator->goBack();
        settle(50);
        auto *box = form->findChild<QMessageBox *>(u"productFormLeaveDialog"_s);
        EXPECT_EQ(box != nullptr, c.asks) << c.name;
        if (box) {
            EXPECT_EQ(navigator->depth(), depth);
            box->done(QMessageBox::Rejected);
            settle(50);
            EXPECT_EQ(navigator->depth(), depth) << "cancel stays";
            navigator->pop();
        } else {
            EXPECT_EQ(navigator->depth(), depth - 1) << c.name;
        }
        settle(50);
    }
}

// The product's cost is the average over its pieces, not over its rows: (3 x 1000 + 1 x 2000) / 4
// = 1250, where a plain mean would give 1500. Its opening stock is the sum, 3 + 1 = 4.
TEST_F(ProductFormScreenTest, VariantRowsBecomeRecordsWithTheirMargins)
{
    ProductFormScreen *form = open(std::nullopt, false);
    form->holders().name.setText(u"قميص قطن"_s);
    form->setHasVariants(true);
    form->setVariants({VariantEntryData(u"M"_s, u"أسود"_s, 1000, 7500, 0.0, std::nullopt, 3, u"IQD"_s, 1000),
                       VariantEntryData(u"L"_s, u"أسود"_s, 2000, 7500, std::nullopt, std::nullopt, 1, u"IQD"_s, 2000)});
    save(form);
    ASSERT_TRUE(closed) << form->shownMessages().join(u" | "_s).toStdString();
    ASSERT_TRUE(form->lastDraft());
    EXPECT_EQ(form->lastDraft()->cost, 1250);
    EXPECT_EQ(form->lastDraft()->initialStock, 4);
    const QList<ProductVariant> records = form->lastVariantRecords();
    ASSERT_EQ(records.size(), 2);
    // A typed wholesale of 0 sells at retail and takes retail's margin, never an endless one.
    EXPECT_EQ(records[0].pricesIqd.value(u"wholesale"_s), 7500);
    // All three tiers sell at 7500 against a cost of 1000, so each margin is 6500 / 7500, about
    // 0.867. Dividing by the typed wholesale of 0 would give no usable number.
    for (const QString &tier : {u"retail"_s, u"wholesale"_s, u"vip"_s})
        EXPECT_NEAR(records[0].profitMargins->value(tier), (7500.0 - 1000) / 7500, 1e-9) << tier.toStdString();
    EXPECT_TRUE(records[0].sku.endsWith(u"-M - أسود"_s)) << records[0].sku.toStdString();
    const QList<Product> made = named(u"قميص قطن"_s);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(machine.run(container().read(productVariantRepositoryProvider)->getVariantsByProduct(*made[0].id, ownerUid)).size(), 2);
}

// The product is created before its variants, so a failed batch leaves a product without them. The
// form then stays open, keeps the three rows and remembers what it has created. The next save adds
// the variants to that product; starting from the beginning would create a second one.
TEST_F(ProductFormScreenTest, FailedVariantsKeepTheFormOnTheProductMade)
{
    // Reading the provider runs the factory from SetUp, which fills the variants member. Without
    // this line the next one would go through a null pointer.
    container().read(productVariantControllerProvider);
    variants->failing = true;
    ProductFormScreen *form = open(std::nullopt, false);
    form->holders().name.setText(u"حذاء رياضي"_s);
    form->setHasVariants(true);
    QList<VariantEntryData> rows;
    for (const QString &size : {u"40"_s, u"41"_s, u"42"_s})
        rows.append(VariantEntryData(size, u"أبيض"_s, 20000, 35000, std::nullopt, std::nullopt, 2, u"IQD"_s, 20000));
    form->setVariants(rows);
    save(form);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(form->awaitsVariants());
    EXPECT_EQ(form->pendingVariants().size(), 3);
    EXPECT_TRUE(form->isDirty()) << "leaving now asks";
    EXPECT_TRUE(form->shownMessages().contains(u"⚠️ فشل إضافة 3 نوع، تأكد من صحة المدخلات"_s));
    ASSERT_EQ(named(u"حذاء رياضي"_s).size(), 1);

    variants->failing = false;
    save(form);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(savedResult);
    const QList<Product> made = named(u"حذاء رياضي"_s);
    ASSERT_EQ(made.size(), 1) << "the product is never made twice";
    EXPECT_EQ(machine.run(container().read(productVariantRepositoryProvider)->getVariantsByProduct(*made[0].id, ownerUid)).size(), 3);
}

// Takes a picture of each state of the form, one after another on the same page. The order
// matters: every step leaves the form as the next one needs it, and dialogs are closed before the
// following picture.
TEST_F(ProductFormScreenTest, Screenshots)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    // The wait before the grab lets layout and painting finish, so the picture does not show a
    // half-built page.
    const auto shot = [&](QWidget *w, const QString &name) {
        settle(150);
        EXPECT_TRUE(w->grab().save(dir + u"/product_form_"_s + name + u".png"_s)) << name.toStdString();
    };
    ProductFormScreen *add = open(std::nullopt, false, u"عصير برتقال"_s);
    add->holders().retailIqd.setText(u"1500"_s);
    shot(navigator.get(), u"add"_s);

    add->setHasVariants(true);
    add->setVariants({VariantEntryData(u"M"_s, u"أسود"_s, 5000, 7500, std::nullopt, std::nullopt, 3, u"IQD"_s, 5000),
                      VariantEntryData(u"L"_s, u"أحمر"_s, 5500, 8000, std::nullopt, std::nullopt, 2, u"IQD"_s, 5500)});
    auto *variantsCard = add->findChild<QWidget *>(u"productFormVariantsCard"_s);
    ASSERT_TRUE(variantsCard);
    shot(variantsCard, u"variants"_s);
    add->setHasVariants(false);
    add->setShowExpiryFields(true);
    add->holders().expiryDate.setText(u"2027-06-30"_s);
    auto *expiryCard = add->findChild<QWidget *>(u"productFormExpiryCard"_s);
    ASSERT_TRUE(expiryCard);
    shot(expiryCard, u"expiry"_s);

    add->_scanBarcodeIntoField();
    settle(100);
    QDialog *sheet = nullptr;
    // The scanner sheet is looked up among the top-level windows by its name, and it must be
    // visible, so a sheet that is hidden does not count.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"productFormScannerSheet"_s && w->isVisible())
            sheet = static_cast<QDialog *>(w);
    ASSERT_TRUE(sheet);
    shot(sheet, u"scanner"_s);
    sheet->close();

    navigator->goBack();
    settle(100);
    auto *leave = add->findChild<QMessageBox *>(u"productFormLeaveDialog"_s);
    ASSERT_TRUE(leave);
    shot(leave, u"leave"_s);
    leave->done(QMessageBox::Rejected);
    settle(50);

    // A product of this name now exists, so saving the form under the same name has to be refused.
    // That is the way to the dialog pictured below.
    seed(u"عصير تفاح"_s, 2, 1000, 1500);
    add->holders().name.setText(u"عصير تفاح"_s);
    add->holders().costIqd.setText(u"1000"_s);
    add->setShowExpiryFields(false);
    // Started without the save helper, because the dialog has to be found and pictured while it is
    // open and is then closed by hand.
    startDetached(add->_submitForm(), u"save"_s);
    QMessageBox *refused = nullptr;
    waitFor([&] { return (refused = add->findChild<QMessageBox *>(u"productFormNotSavedDialog"_s)) != nullptr; }, 5000);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->windowTitle(), u"⚠️ ما انحفظ"_s);
    shot(refused, u"not_saved"_s);
    refused->done(0);
    settle(100);
    EXPECT_FALSE(add->isLoading()) << "the form stays, filled in";
    EXPECT_EQ(add->holders().name.text(), u"عصير تفاح"_s);

    navigator->pop();
    const Product p = seed(u"مسحوق غسيل"_s, 12, 4500, 6000);
    ProductFormScreen *edit = open(p, true);
    shot(navigator.get(), u"edit"_s);
    EXPECT_TRUE(edit->isEditing());
}

// No rate has been loaded for the shop, so 10 dollars are converted at the fallback of 1500, which
// gives 15000, and the form marks this. An empty retail price is read as 0 and the empty vip price
// follows it, while the typed wholesale of 500 stays as it is.
TEST_F(ProductFormScreenTest, AnEmptyRetailPriceAndADollarCostAtTheFallbackRate)
{
    ProductFormScreen *form = open(std::nullopt, false);
    form->holders().name.setText(u"علبة"_s);
    form->holders().wholesaleIqd.setText(u"500"_s);
    form->holders().costUsd.setText(u"10"_s);
    EXPECT_TRUE(form->holders().costIqd.text().isEmpty()) << "dollars typed while the cost is in dinars";
    ASSERT_TRUE(form->rateMark());
    EXPECT_FALSE(form->rateMark()->isHidden()) << "no shop rate is loaded: the fallback says so";
    save(form);
    ASSERT_TRUE(form->lastDraft());
    EXPECT_EQ(form->lastDraft()->cost, 15000);
    EXPECT_EQ(form->lastDraft()->pricesIqd, (PriceMap{{u"retail"_s, 0}, {u"wholesale"_s, 500}, {u"vip"_s, 0}}));
}

// Counterpart of the fallback case: with the shop's own rate of 1450 the same 10 dollars become
// 14500, and no mark is shown. The amount is followed into the stored product as well as the
// draft.
TEST_F(ProductFormScreenTest, ADollarCostAtTheShopsLoadedRateIsConvertedAtItUnmarked)
{
    machine.local->saveExchangeRate(ownerUid, ExchangeRate{1450, clock.now()}.toMap());
    container().read(exchangeRateControllerProvider)->reload();
    auto rate = container().read(posExchangeRateProvider);
    // The form is opened after the loaded rate has arrived. Opened earlier it could still work
    // with the fallback, and the result would depend on timing.
    ASSERT_TRUE(waitFor([&] { return rate->isShopRate() && rate->rate() == 1450; }, 10'000));

    ProductFormScreen *form = open(std::nullopt, false);
    form->holders().name.setText(u"شاحن سريع"_s);
    form->holders().retailIqd.setText(u"20000"_s);
    form->holders().stock.setText(u"1"_s);
    form->holders().costUsd.setText(u"10"_s);
    EXPECT_TRUE(form->holders().costIqd.text().isEmpty()) << "dollars typed while the cost is in dinars";
    EXPECT_TRUE(!form->rateMark() || form->rateMark()->isHidden()) << "the shop's own rate carries no mark";
    save(form);
    ASSERT_TRUE(form->lastDraft());
    EXPECT_EQ(form->lastDraft()->cost, 14500);
    ASSERT_TRUE(closed) << form->shownMessages().join(u" | "_s).toStdString();
    const QList<Product> made = named(u"شاحن سريع"_s);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].costPriceInPrimaryCurrency, 14500);
}

// Typing a brand that was not picked from the list leaves the form without a brand id and puts the
// text in the name holder. The save then registers the brand, says so in a message and writes its
// name to the product.
TEST_F(ProductFormScreenTest, ATypedBrandIsRegisteredAndLandsOnTheProduct)
{
    ProductFormScreen *form = open(std::nullopt, false);
    form->holders().name.setText(u"شامبو"_s);
    form->holders().retailIqd.setText(u"4000"_s);
    form->holders().costIqd.setText(u"2500"_s);
    form->onBrandChanged(u"صنسيلك"_s);
    EXPECT_FALSE(form->selectedBrandId());
    EXPECT_EQ(form->holders().brandName.text(), u"صنسيلك"_s);
    save(form);
    ASSERT_TRUE(closed) << form->shownMessages().join(u" | "_s).toStdString();
    EXPECT_TRUE(form->shownMessages().contains(u"✅ انتسجّلت الماركة: صنسيلك"_s));
    const QList<Product> made = named(u"شامبو"_s);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].brand, u"صنسيلك"_s);
}

// The product knows its category by id alone, and the name has to be found in the shop's
// categories. A save that leaves the category alone stores the name and keeps the id. A freely
// typed name replaces both: it is stored as the name and the old id is cleared, since it would
// point to another category.
TEST_F(ProductFormScreenTest, TheCategoryIsShownByNameAndNeverStoredAsAnId)
{
    Category drinks;
    drinks.id = u"cat_drinks"_s;
    drinks.name = u"مشروبات"_s;
    drinks.shopId = ownerUid;
    norvale::waitFor(cloud.trustedDatabase().set(
        CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid, u"categories"_s, drinks.id}), drinks.toFirestore()));
    Product p = seed(u"ماء"_s, 0, 200, 250);
    p.categoryId = drinks.id;
    p.category.reset();
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, p);

    struct Case {
        const char *name;
        std::optional<QString> chosen;
        std::optional<QString> category;
        std::optional<QString> categoryId;
    };
    for (const Case &c : {Case{"unchanged", std::nullopt, u"مشروبات"_s, u"cat_drinks"_s},
                          Case{"free name", u"معلبات"_s, u"معلبات"_s, std::nullopt}}) {
        // The product is put back to its first state for each case, because the case before has
        // saved a category to it.
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, p);
        ProductFormScreen *form = open(*stored(*p.id), true);
        // The name arrives after the form has opened. Saving earlier would test a form that does
        // not yet know the category.
        ASSERT_TRUE(waitFor([&] { return form->holders().category.text() == u"مشروبات"_s; }, 5000)) << c.name;
        // The unchanged case writes a note instead, so that the save has something to store while
        // the category stays untouched.
        if (c.chosen)
            form->onCategoryChanged(c.chosen);
        else
            form->holders().notes.setText(u"بارد"_s);
        save(form);
        ASSERT_TRUE(closed) << c.name;
        EXPECT_EQ(stored(*p.id)->category, c.category) << c.name;
        EXPECT_EQ(stored(*p.id)->categoryId, c.categoryId) << c.name;
    }
}

// The list joins two sources: the names on the products and the shop's own categories. The padded
// name counts as the same category as the trimmed one, the empty name is left out, and the result
// is sorted. The cleaning category is on no product, so it can come only from the shop's
// categories.
TEST_F(ProductFormScreenTest, TheCategoryListHoldsTheCataloguesAndTheShopsCategories)
{
    Category cleaning;
    cleaning.id = u"cat_cleaning"_s;
    cleaning.name = u"منظفات"_s;
    cleaning.shopId = ownerUid;
    norvale::waitFor(cloud.trustedDatabase().set(
        CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid, u"categories"_s, cleaning.id}), cleaning.toFirestore()));
    for (const auto &[name, category] : {std::pair{u"عصير"_s, u"مشروبات"_s}, std::pair{u"ماء"_s, u" مشروبات "_s},
                                         std::pair{u"مقص"_s, u"أدوات"_s}, std::pair{u"خبز"_s, u""_s}}) {
        Product p = seed(name, 0, 100, 200);
        p.category = category;
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, p);
    }
    const QStringList expected{u"أدوات"_s, u"مشروبات"_s, u"منظفات"_s};
    ProductFormScreen *form = open(named(u"مقص"_s).value(0), true);
    EXPECT_TRUE(waitFor([&] { return form->existingCategories() == expected; }, 10'000))
        << form->existingCategories().join(u", "_s).toStdString();
    // The add form is checked too, since it has no product to start from and still has to offer
    // the same list.
    ProductFormScreen *add = open(std::nullopt, false);
    EXPECT_TRUE(waitFor([&] { return add->existingCategories() == expected; }, 10'000))
        << add->existingCategories().join(u", "_s).toStdString();
}

// One form goes through a text that is no date, then today, then a day far enough ahead. The
// accepted text 01/03/2028 is read with the day first, as 1 March, and stored as the start of that
// day in Iraq. Reading the month first would store 3 January.
TEST_F(ProductFormScreenTest, ExpiryTextsAreReadAsIraqDaysOrRefused)
{
    const Product p = seed(u"لبن"_s, 0, 300, 500);
    ProductFormScreen *form = open(p, true);
    form->setShowExpiryFields(true);
    form->holders().expiryDate.setText(u"غداً"_s);
    save(form);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(form->shownMessages().contains(*ProductEntryResult::kUnreadableExpiry.message));
    // Today is taken from the fake clock and not from the computer's, because the form judges
    // dates by the clock of the application.
    form->holders().expiryDate.setText(ShopDateUtils::todayInIraq(clock).date().toString(u"yyyy-MM-dd"_s));
    save(form);
    EXPECT_TRUE(form->shownMessages().contains(u"⚠️ تاريخ الصلاحية ما يصير في الماضي"_s)) << "today is refused";
    form->holders().expiryDate.setText(u"01/03/2028"_s);
    form->holders().batchNumber.setText(u"B12"_s);
    save(form);
    ASSERT_TRUE(closed);
    EXPECT_EQ(stored(*p.id)->expiryDate, Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(QDate(2028, 3, 1))));

    // With the card off the save stores no expiry and no batch; the texts stay on screen.
    form = open(*stored(*p.id), true);
    form->setShowExpiryFields(false);
    EXPECT_EQ(form->holders().batchNumber.text(), u"B12"_s);
    save(form);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(stored(*p.id)->expiryDate);
    EXPECT_FALSE(stored(*p.id)->batchNumber);
}

// Editing a product that has variants keeps the switch on, both for a person, because the box is
// disabled, and for code, because setHasVariants(false) has no effect. While a product is being
// added the switch is free, and turning it off discards the rows that were entered.
TEST_F(ProductFormScreenTest, TheVariantsSwitchIsLockedWhileEditingAProductWithVariants)
{
    Product p = seed(u"تيشيرت"_s, 0, 1000, 2000);
    p.hasVariants = true;
    ProductFormScreen *form = open(p, true);
    auto *toggle = form->findChild<QCheckBox *>(u"productFormVariantsSwitch"_s);
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isEnabled());
    form->setHasVariants(false);
    EXPECT_TRUE(form->hasVariants());

    ProductFormScreen *add = open(std::nullopt, false);
    add->setHasVariants(true);
    add->setVariants({VariantEntryData(u"S"_s, u"أزرق"_s, 1000, 2000, std::nullopt, std::nullopt, 1, u"IQD"_s, 1000)});
    add->setHasVariants(false);
    EXPECT_TRUE(add->pendingVariants().isEmpty());
}

// A cashier may add a product but does not see its cost, so the save must not demand one. The
// opening stock of 5 still gets a cost layer, since stock without a layer would be missing from
// the batches. Editing is refused before a form is built.
TEST_F(ProductFormScreenTest, ACashierAddsWithoutACostAndMayNotEdit)
{
    // The employee record is stored under the owner's own uid, so the account already signed in
    // takes on the cashier role and no second account is needed.
    norvale::waitFor(cloud.trustedDatabase().set(
        CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid, u"employees"_s, ownerUid}),
        {{u"id"_s, ownerUid}, {u"shopId"_s, ownerUid}, {u"name"_s, u"علي"_s}, {u"role"_s, u"Cashier"_s},
         {u"isActive"_s, true}}));
    auto employee = container().read(currentEmployeeProvider);
    // The role reaches the client some time after it is written to the cloud. A form opened before
    // that would still treat the person as the owner.
    ASSERT_TRUE(waitFor([&] {
        const EmployeeState state = employee->employeeState();
        return state.status == LoadStatus::loaded && state.roleText == u"Cashier"_s;
    }, 10'000));

    ProductFormScreen *form = open(std::nullopt, false);
    form->holders().name.setText(u"بسكويت"_s);
    form->holders().retailIqd.setText(u"750"_s);
    form->holders().stock.setText(u"5"_s);
    save(form);
    ASSERT_TRUE(closed) << form->shownMessages().join(u" | "_s).toStdString();
    const QList<Product> made = named(u"بسكويت"_s);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].stock, 5);
    // The stock has its opening layer, at the unknown cost 0.
    int layers = 0;
    for (const CostLayer &layer : InventoryLocalRecords(*machine.local).getAllCostLayers(ownerUid))
        if (layer.productId == made[0].id) {
            ++layers;
            EXPECT_EQ(layer.costInPrimaryCurrency, 0);
        }
    EXPECT_EQ(layers, 1);

    QWidget *page = ProductFormScreen::page(container(), made[0], true);
    EXPECT_FALSE(qobject_cast<ProductFormScreen *>(page)) << "a cashier gets the refusal page";
    EXPECT_TRUE(page->inherits("norvale::UnauthorizedScreen"));
    // The page was given no parent and was not pushed on the navigator, so the test deletes it
    // itself.
    delete page;
}

// A date before today starts the picker at today, an empty text starts it 30 days ahead, and a
// date beyond the range starts it at the last allowed day.
TEST_F(ProductFormScreenTest, TheExpiryPickerOpensInsideItsRange)
{
    const QDate today(2026, 12, 17);
    QDate first, initial, last;
    ProductFormScreen::expiryPickerRange(u"2020-01-01"_s, today, first, initial, last);
    EXPECT_EQ(initial, today);
    ProductFormScreen::expiryPickerRange(QString(), today, first, initial, last);
    EXPECT_EQ(initial, today.addDays(30));
    ProductFormScreen::expiryPickerRange(u"2099-01-01"_s, today, first, initial, last);
    EXPECT_EQ(initial, last);
}

// Goes the way a person does: the list's button, typing into the visible fields, the submit
// button, and then the new row's menu. Unlike the other tests it does not set the holders, so it
// also proves that the fields are connected to them.
TEST_F(ProductFormScreenTest, TheDrawersListAddsAProductAndARowsEditOpensEditMode)
{
    seed(u"شاي محمود"_s, 4, 1000, 1500);
    navigator->resize(1280, 800);
    ProductsFromDrawer fromDrawer;
    const AppAccess access{shop.get(), container().read(currentEmployeeProvider).get(),
                           container().read(authStateChangesProvider).get()};
    UnifiedProductsScreen *list = fromDrawer.open({&container(), &machine.client->fileStore(), access, u"store.norvale.iq"_s},
                                                  navigator.get(), [&](UnifiedProductsScreen *built) { navigator->setRoot(built); });
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] { return list->filteredCount() == 1; }));
    ASSERT_EQ(list->floatingButton()->text(), u"منتج جديد"_s);
    QTest::mouseClick(list->floatingButton(), Qt::LeftButton);
    auto *form = qobject_cast<ProductFormScreen *>(navigator->topPage());
    ASSERT_TRUE(form) << "the form is pushed over the list";
    EXPECT_FALSE(form->isEditing());
    settle(100);
    ASSERT_TRUE(nameField(form));
    nameField(form)->setFocus();
    type(nameField(form), u"قلم رصاص"_s);
    EXPECT_EQ(form->holders().name.text(), u"قلم رصاص"_s);
    // The price is typed in Arabic digits and has to reach its holder as 750, in the digits the
    // rest of the form calculates with.
    for (auto [label, text] : {std::pair{u"سعر البيع"_s, u"٧٥٠"_s}, std::pair{u"سعر التكلفة (دينار)"_s, u"400"_s},
                               std::pair{u"الكمية المتوفرة *"_s, u"3"_s}}) {
        QLineEdit *field = fieldNamed(form, label);
        ASSERT_TRUE(field) << label.toStdString();
        field->setFocus();
        // The field may already hold a value, such as the stock's initial 0. Selecting it makes
        // the typed text replace that value instead of being added to it.
        field->selectAll();
        type(field, text);
    }
    EXPECT_EQ(form->holders().retailIqd.text(), u"750"_s);
    EXPECT_EQ(form->holders().costIqd.text(), u"400"_s);
    EXPECT_EQ(form->holders().stock.text(), u"3"_s);
    auto *submit = form->findChild<QPushButton *>(u"productFormSubmit"_s);
    ASSERT_TRUE(submit);
    EXPECT_EQ(submit->text(), u"إضافة المنتج"_s);
    QTest::mouseClick(submit, Qt::LeftButton);
    // The form closes itself after a successful save, which brings the list back to the top. The
    // messages are printed on failure because a refusal would explain why the form stayed open.
    ASSERT_TRUE(waitFor([&] { return navigator->topPage() == list; })) << form->shownMessages().join(u" | "_s).toStdString();
    const QList<Product> made = named(u"قلم رصاص"_s);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].stock, 3);
    EXPECT_EQ(made[0].pricesIqd.value(u"retail"_s), 750);
    EXPECT_EQ(made[0].costPriceInPrimaryCurrency, 400);
    ASSERT_TRUE(waitFor([&] { return list->filteredCount() == 2; }));

    // The new row's menu: "تعديل" opens the form in edit mode on it.
    ProductTableView *table = list->tableView();
    int row = -1;
    // The row is found by the product's id, so the test does not depend on how the list is sorted.
    for (int i = 0; i < table->model()->products().size(); ++i)
        if (table->model()->products().at(i).id == made[0].id)
            row = i;
    ASSERT_GE(row, 0);
    const int actions = table->model()->columnOf(u"actions"_s);
    ASSERT_GE(actions, 0);
    const QModelIndex cell = table->model()->index(row, actions);
    // Scrolling first brings the cell into view; visualRect of a cell outside the visible part
    // would give a point that cannot be clicked.
    table->table()->scrollTo(cell);
    QTest::mouseClick(table->table()->viewport(), Qt::LeftButton, {}, table->table()->visualRect(cell).center());
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"productRowMenu"_s && w->isVisible())
                menu = static_cast<QMenu *>(w);
        return menu != nullptr;
    }, 5000));
    QAction *edit = nullptr;
    for (QAction *a : menu->actions())
        if (a->data().toString() == u"edit"_s)
            edit = a;
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), u"تعديل"_s);
    edit->trigger();
    menu->close();
    auto *editing = qobject_cast<ProductFormScreen *>(navigator->topPage());
    ASSERT_TRUE(editing);
    EXPECT_TRUE(editing->isEditing());
    ASSERT_TRUE(editing->product());
    EXPECT_EQ(editing->product()->id, made[0].id);
    EXPECT_EQ(editing->holders().name.text(), u"قلم رصاص"_s);
    // Removes the pages while the list's helper and the access object are still in scope.
    navigator->setRoot(new QWidget);
    settle(50);
}

// Two tills of one shop on one embedded cloud: A's form is open on a product while B sells it and
// sets its discount.
class ProductFormScreenTwoTillsTest : public ProductFormScreenTest {
protected:
    void SetUp() override
    {
        ProductFormScreenTest::SetUp();
        // The second till has its own client and container but shares the cloud and the clock. It
        // signs in with the same account after the base SetUp has created both the account and the
        // shop, so that order has to stay.
        b = std::make_unique<ShopMachine>(cloud, clock);
        b->container->overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        norvale::waitFor(b->client->auth().signInWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s));
        auto shopB = b->container->read(shopControllerProvider);
        ASSERT_TRUE(waitFor([&] { return shopB->state().status == ShopController::Status::data && shopB->state().shop; }));
    }
    void TearDown() override
    {
        // The base goes first, because till A's pages are closed there. Till B is then destroyed
        // while the cloud and the clock, which belong to the base fixture, are still alive, and
        // its remaining events are drained last.
        ProductFormScreenTest::TearDown();
        b.reset();
        drainEvents();
    }
    // Runs a single pass for one till. The shop is named before the pass, so the engine knows
    // whose records to send; nothing else in this fixture does that.
    void sync(ShopMachine &till)
    {
        auto service = till.container->read(syncServiceProvider);
        service->setSignedInShop(ownerUid);
        till.run(service->syncNow());
    }
    std::optional<QVariantMap> cloudProduct(const QString &id)
    {
        return norvale::waitFor(cloud.trustedDatabase().get(CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s, id})))
            .data();
    }

    std::unique_ptr<ShopMachine> b;
};

// Both tills change different fields of one product, and till A saves last from a form opened
// before the sale. The cloud must end up with A's name and B's stock and discount: 10 - 2 = 8
// pieces and 15 %. A save that wrote the whole product would bring back the 10 pieces and end the
// discount.
TEST_F(ProductFormScreenTwoTillsTest, ASaveKeepsTheOtherTillsSaleAndDiscount)
{
    const Product p = seed(u"شاي محمود"_s, 10, 8000, 11500);
    sync(machine);
    ASSERT_TRUE(waitFor([&] { return cloudProduct(*p.id).has_value(); }));
    auto baseB = b->container->read(baseProductsProvider);
    // Till B has to hold the product before it can sell it, and the record reaches it through the
    // cloud some time after A's sync.
    ASSERT_TRUE(waitFor([&] { return baseB->state().products.size() == 1; }));

    ProductFormScreen *form = open(*stored(*p.id), true);

    // Till B sells two and puts the product on a 15 % discount.
    InventoryMovementRequest sale;
    sale.shopId = ownerUid;
    sale.productId = *p.id;
    sale.type = InventoryMovementType::sale;
    sale.quantityChange = -2;
    b->run(b->container->read(inventoryRepositoryProvider)->addInventoryMovement(sale));
    b->run(b->container->read(productDiscountRepositoryProvider)
               ->applyDiscount(ownerUid, {*p.id}, ProductDiscountChange{15.0, u"عرض الأسبوع"_s, false}));
    sync(*b);
    // Confirms that B's changes are in the cloud before A saves. Without this wait A's save could
    // arrive first, and the test would no longer cover a save from an outdated form.
    ASSERT_TRUE(waitFor([&] {
        const auto doc = cloudProduct(*p.id);
        return doc && doc->value(u"stock"_s).toInt() == 8 && doc->value(u"discountPercentage"_s).toDouble() == 15;
    }));

    // Till A saves a new name from the form it opened before.
    form->holders().name.setText(u"شاي محمود الأصلي"_s);
    save(form);
    ASSERT_TRUE(closed) << form->shownMessages().join(u" | "_s).toStdString();
    // Both tills run another pass, so the check also covers B sending something after A's save
    // that would put the old name back.
    sync(machine);
    sync(*b);
    ASSERT_TRUE(waitFor([&] {
        const auto doc = cloudProduct(*p.id);
        return doc && doc->value(u"name"_s).toString() == u"شاي محمود الأصلي"_s;
    }));
    const QVariantMap doc = *cloudProduct(*p.id);
    EXPECT_EQ(doc.value(u"stock"_s).toInt(), 8);
    EXPECT_TRUE(doc.value(u"isOnSale"_s).toBool());
    EXPECT_EQ(doc.value(u"discountPercentage"_s).toDouble(), 15);
    EXPECT_EQ(doc.value(u"discountReason"_s).toString(), u"عرض الأسبوع"_s);
    EXPECT_EQ(doc.value(u"pricesIqd"_s).toMap().value(u"retail"_s).toDouble(), 11500);
}

} // namespace
} // namespace norvale::test
