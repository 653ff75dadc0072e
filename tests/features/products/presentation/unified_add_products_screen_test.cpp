/*
 * Tests the bulk product entry from typed rows to stored products. One group runs the screen on
 * the application's own services over an embedded cloud, another on scripted services with a fake
 * clock, and the last reaches the spreadsheet import and barcode entry through the drawer. A test
 * usually fills rows through the table controller, runs a dry run or a save, then compares row
 * statuses, the dialog and the stored products. Fixtures must have shop, account and employee
 * sources in place before a screen is built, and must destroy the screens before the objects they
 * point to.
 */
#include "features/products/presentation/unified_add_products_screen.h"

#include "../product_database_server.h"
#include "import_workbooks.h"

#include "core/shell/http_getter.h"
#include "features/products/application/product_lookup_service.h"
#include "features/products/presentation/barcode_add_products_screen.h"
#include "features/products/presentation/bulk_import_products_screen.h"
#include "shared/services/image_picker.h"

#include "../../../shared/widgets/kit_test_theme.h"
#include "../products_from_drawer.h"

#include "features/employees/shop_machine.h"

#include "core/auth_gate/sync_shop_scope.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/config/cloud_providers.h"
#include "core/presentation/placeholder_screen.h"
#include "core/routing/navigator.h"
#include "core/services/local_storage_service.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/employees/application/employee_providers.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/products/application/base_products.h"
#include "features/products/application/live_products_table_controller.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/pos_search_query.h"
#include "features/products/data/product_local_records.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/products/presentation/widgets/live_products_table.h"
#include "features/products/presentation/widgets/mobile_product_entry_card.h"
#include "features/products/presentation/widgets/simple_currency_selector.h"
#include "features/settings/domain/exchange_rate.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/kit_message_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

QString screenshots()
{
    // The directory is fixed at build time. mkpath also succeeds when it already exists, so each
    // caller may ask for it again.
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

VariantEntryData variant(QString size, QString color, std::int64_t quantity, double cost, double retail)
{
    // The cost is given twice, as the third and as the last argument, so both figures agree. The
    // currency is fixed to IQD.
    return VariantEntryData(std::move(size), std::move(color), cost, retail, std::nullopt, std::nullopt, quantity,
                            u"IQD"_s, cost);
}

// Fills the last row of the table.
void fill(LiveProductsTableController &c, const std::function<void(TableRowData &)> &edit)
{
    // Addresses the row by its key and not by its index. The table must hold at least one row,
    // because last() has nothing to return on an empty list.
    c.editRow(c.rows().last().key, edit, true);
}

// Leaves the variant fields alone, so the row stays a product with its own cost and stock. Pass
// std::nullopt as retail for a row without a price; leaving it out gives 5000. The returned
// pointer is the row passed in.
TableRowData *simpleRow(TableRowData &r, QString name, std::optional<double> cost, std::optional<int> stock,
                        std::optional<double> retail = 5000)
{
    r.name = std::move(name);
    r.costPrice = cost;
    r.stock = stock;
    r.retailPrice = retail;
    return &r;
}

// ---- on the application's own services over an embedded cloud ----

class UnifiedAddProductsScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installKitTheme(); }

    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // Makes the shop source the very controller that the fixture waits on below, so the screen
        // and the test see the same shop. It has to be in place before a screen reads the
        // provider.
        container().overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        // The qualified name is needed: inside the class, the member waitFor hides the free
        // function that waits for a task and returns its result.
        ownerUid = norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                       .user.uid;
        // The shop document is filed under the new account's uid, which is also its ownerId, so
        // the account counts as the shop's owner. It is written before the shop controller is
        // first read here.
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid}),
                                                     {{u"id"_s, ownerUid}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}}));
        shop = container().read(shopControllerProvider);
        // The screen needs a loaded shop. If this fails, the test framework skips the test body,
        // so later code may rely on shop being set.
        ASSERT_TRUE(waitFor([&] { return shop->state().status == ShopController::Status::data && shop->state().shop; }));
        // Dollar costs are converted at 1460 dinars, the figure behind expectations such as 10 ×
        // 1460 = 14600.
        machine.local->saveExchangeRate(ownerUid, ExchangeRate{1460, Timestamp(1'765'000'000, 0)}.toMap());
        Product tea;
        tea.id = u"p1"_s;
        tea.name = u"شاي محمود"_s;
        tea.category = u"مشروبات"_s;
        tea.barcode = u"2000000000015"_s;
        tea.pricesIqd = {{u"retail"_s, 11500}};
        tea.stock = 24;
        // Saved straight into the local records, with no sync involved, so this product never gets
        // a cloud document. Tests use its name as the ready-made duplicate.
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, tea);
        navigator = std::make_unique<Navigator>();
        navigator->setLayoutDirection(Qt::RightToLeft);
        navigator->resize(1280, 800);
        // A blank root page sits at depth 1, so an opened screen is at depth 2 and a page opened
        // from it at depth 3. The depth checks count on this.
        navigator->setRoot(new QWidget);
        navigator->show();
    }

    void TearDown() override
    {
        // The screens go first, and their pending events run while the container, machine and
        // clock still exist.
        navigator.reset();
        drainEvents();
        // The layout direction belongs to the whole application, so it is put back for the tests
        // that follow.
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    ProviderContainer &container() { return *machine.container; }
    // Hands out raw pointers. The fixture itself holds the shop; the employee and account sources
    // are read as temporaries, so the pointers hold only as long as the container keeps those
    // objects.
    AppAccess ownerAccess()
    {
        return AppAccess{shop.get(), container().read(currentEmployeeProvider).get(),
                         container().read(authStateChangesProvider).get()};
    }
    // The limit counts real time, while each failed pass moves the fake clock on by 2 ms so that
    // timed work in the application can come due. The condition runs many times and once more at
    // the end, so it must stand being repeated.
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

    // Builds the screen with the signed-in owner and waits until the access decision is no longer
    // pending. The width is set before the push, so the screen is shown at that width from the
    // start. It uses EXPECT because a fatal ASSERT can't be used in a function that returns a
    // value.
    UnifiedAddProductsScreen *open(int width = 1280)
    {
        UnifiedAddProductsServices s = UnifiedAddProductsServices::from(container());
        const AppAccess access = ownerAccess();
        s.employee = access.employee;
        s.account = access.account;
        auto *screen = new UnifiedAddProductsScreen(std::move(s));
        navigator->resize(width, 800);
        navigator->push(screen);
        EXPECT_TRUE(waitFor([&] { return screen->accessDecision() != AccessDecision::wait; }));
        drainEvents();
        return screen;
    }
    // Drains events after the task, so that widget updates it queued are done before the test
    // looks at them.
    void run(QCoro::Task<void> task) { machine.run(std::move(task)); drainEvents(); }
    // Looks in the local catalogue for exact matches. The size of the result tells a missing
    // product (0) from one stored twice (2).
    QList<Product> named(const QString &name)
    {
        QList<Product> found;
        for (const Product &p : container().read(productRepositoryProvider)->localProducts(ownerUid))
            if (p.name == name)
                found.append(p);
        return found;
    }
    void shot(const QString &name, QWidget *what)
    {
        drainEvents();
        what->grab().save(screenshots() + u"/"_s + name + u".png"_s);
    }

    // The order of these members matters, since they are destroyed from last to first. The cloud
    // keeps its files in the folder and points to the clock, and the machine uses both cloud and
    // clock, so each must be declared before its user.
    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'773'219'600'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    QString ownerUid;
    std::shared_ptr<ShopController> shop;
    std::unique_ptr<Navigator> navigator;
};

TEST_F(UnifiedAddProductsScreenTest, TheShopsOwnAccountWithoutARecordGetsTheScreen)
{
    UnifiedAddProductsScreen *screen = open();
    // SetUp stores no employee record, so access here comes from the account being the shop's own.
    EXPECT_EQ(screen->accessDecision(), AccessDecision::allow);
    ASSERT_NE(screen->table(), nullptr);
    EXPECT_EQ(screen->controller()->rowCount(), 1) << "a new screen starts with one empty row";
}

TEST_F(UnifiedAddProductsScreenTest, AnEmptyTableIsNotSavedAndItsDryRunCountsNothing)
{
    UnifiedAddProductsScreen *screen = open();
    // Takes away the starting row, so the table is truly empty. The save then answers with a plain
    // message and opens no dialog.
    screen->controller()->removeRow(0);
    run(screen->_saveAll());
    EXPECT_EQ(screen->lastMessage(), u"أضف منتج واحد على الأقل"_s);
    EXPECT_EQ(screen->openDialog(), nullptr);
    run(screen->_dryRunValidate());
    EXPECT_EQ(screen->lastMessage(), u"تم التحقق من 0 صف"_s);
}

TEST_F(UnifiedAddProductsScreenTest, TheErrorDialogListsExactlyTheFailingRows)
{
    UnifiedAddProductsScreen *screen = open();
    LiveProductsTableController &c = *screen->controller();
    fill(c, [](TableRowData &r) { simpleRow(r, u"قميص"_s, 5000, 3); });
    c.addEmptyRow();
    // A name made only of blanks counts as missing. The message can then name the row by its
    // number alone, while the third row is listed with its name.
    fill(c, [](TableRowData &r) { simpleRow(r, u"   "_s, 5000, 3); });
    c.addEmptyRow();
    fill(c, [](TableRowData &r) { simpleRow(r, u"بنطرون"_s, std::nullopt, 3); });
    run(screen->_saveAll());
    ASSERT_NE(screen->openDialog(), nullptr);
    EXPECT_EQ(screen->openDialog()->windowTitle(), u"خطأ في البيانات"_s);
    // Rows are numbered from 1, and the valid first row isn't listed.
    EXPECT_EQ(screen->openDialog()->text(),
              u"في أخطاء لازم تصلحها:\n\nالصف 2: الاسم مطلوب\nالصف 3 (بنطرون): الكلفة والمخزون مطلوبين"_s);
    shot(u"bulk_error_dialog"_s, screen->openDialog());
    EXPECT_TRUE(named(u"قميص"_s).isEmpty()) << "nothing is saved";
    // One failing row stops the whole save before anything is sent, so even the valid row keeps
    // its untouched status.
    for (const TableRowData &r : c.rows())
        EXPECT_EQ(r.status, RowStatus::none);
}

TEST_F(UnifiedAddProductsScreenTest, ANameTheFormRefusesIsListedWithTheFormsMessage)
{
    UnifiedAddProductsScreen *screen = open();
    // The dollar sign is what makes the name invalid; cost, stock and price are in order, so just
    // this one line is listed.
    fill(*screen->controller(), [](TableRowData &r) { simpleRow(r, u"عطر $فاخر"_s, 5000, 3); });
    run(screen->_saveAll());
    ASSERT_NE(screen->openDialog(), nullptr);
    EXPECT_TRUE(screen->openDialog()->text().endsWith(u"الصف 1: اسم المنتج يحتوي على أحرف غير مسموحة"_s))
        << screen->openDialog()->text().toStdString();
}

TEST_F(UnifiedAddProductsScreenTest, ANegativeStockPassesTheCheckAndTheServiceRefusesIt)
{
    UnifiedAddProductsScreen *screen = open();
    LiveProductsTableController &c = *screen->controller();
    // A row with variants needs no cost or stock of its own, because each variant brings them.
    // Clearing both shows that the check accepts this.
    fill(c, [](TableRowData &r) {
        r.name = u"حذاء"_s;
        r.hasVariants = true;
        r.variants = {variant(u"42"_s, u"أسود"_s, 2, 9000, 15000)};
        r.costPrice.reset();
        r.stock.reset();
        r.retailPrice = 15000;
    });
    c.addEmptyRow();
    // The table check asks whether a stock is present, not whether it is sensible, so -1 goes
    // through and the refusal comes back as a result of the save.
    fill(c, [](TableRowData &r) { simpleRow(r, u"كوب"_s, 1000, -1); });
    run(screen->_saveAll());
    ASSERT_NE(screen->openDialog(), nullptr);
    // The title reports success as soon as one product was created, here the shoe. The cup is
    // explained in the details and keeps its row.
    EXPECT_EQ(screen->openDialog()->windowTitle(), u"✅ تم الحفظ"_s);
    EXPECT_TRUE(screen->openDialog()->text().contains(u"تفاصيل:\n• كوب: المخزون ما يصير أقل من صفر"_s))
        << screen->openDialog()->text().toStdString();
    ASSERT_EQ(c.rowCount(), 1);
    EXPECT_EQ(c.rows()[0].name, u"كوب"_s);
    EXPECT_EQ(named(u"حذاء"_s).size(), 1);
}

TEST_F(UnifiedAddProductsScreenTest, WithoutAPriceTheDryRunPassesAndTheSaveRefuses)
{
    UnifiedAddProductsScreen *screen = open();
    LiveProductsTableController &c = *screen->controller();
    // No retail price: the dry run doesn't ask for one and marks the row ready, but the save does
    // and skips it.
    fill(c, [](TableRowData &r) { simpleRow(r, u"دفتر"_s, 750, 10, std::nullopt); });
    run(screen->_dryRunValidate());
    EXPECT_EQ(c.rows()[0].status, RowStatus::ready);
    EXPECT_EQ(screen->lastMessage(), u"تم التحقق من 1 صف"_s);
    run(screen->_saveAll());
    EXPECT_EQ(c.rows()[0].status, RowStatus::skipped);
    EXPECT_EQ(c.rows()[0].message, u"سعر البيع مطلوب ويجب أن يكون أكبر من صفر"_s);
    ASSERT_NE(screen->openDialog(), nullptr);
    // With nothing created the title changes to the warning, unlike a save where at least one row
    // succeeded.
    EXPECT_EQ(screen->openDialog()->windowTitle(), u"⚠️ لم يتم الحفظ"_s);
    EXPECT_TRUE(screen->openDialog()->text().startsWith(u"تم إنشاء 0 منتج."_s));
}

TEST_F(UnifiedAddProductsScreenTest, ADryRunAfterASaveSeesTheProductsItMade)
{
    UnifiedAddProductsScreen *screen = open();
    LiveProductsTableController &c = *screen->controller();
    fill(c, [](TableRowData &r) { simpleRow(r, u"عدس"_s, 1000, 5); });
    run(screen->_dryRunValidate());
    EXPECT_EQ(c.rows()[0].status, RowStatus::ready);
    run(screen->_saveAll());
    ASSERT_EQ(c.rowCount(), 0);
    ASSERT_NE(screen->openDialog(), nullptr);
    // Closes the dialog without pressing its button, so the screen stays open for the second half
    // of the test.
    screen->openDialog()->reject();
    c.addEmptyRow();
    // The same row that was ready before the save is now a duplicate of the product the save made.
    fill(c, [](TableRowData &r) { simpleRow(r, u"عدس"_s, 1000, 5); });
    run(screen->_dryRunValidate());
    EXPECT_EQ(c.rows()[0].status, RowStatus::skipped);
    EXPECT_EQ(c.rows()[0].message, u"الاسم مكرر"_s);
}

// The dry run looks up only the table's keys and keeps what it found while the catalogue stays:
// a name typed since the last run is looked up, and a product stored since by another window is
// seen.
TEST_F(UnifiedAddProductsScreenTest, ADryRunSeesNamesTypedSinceAndProductsStoredSince)
{
    UnifiedAddProductsScreen *screen = open();
    LiveProductsTableController &c = *screen->controller();
    // Overwrites the single row with a new name, runs the dry run again and returns status and
    // message. A missing message becomes an empty string so that pairs can be compared.
    const auto statusOf = [&](const QString &name) {
        fill(c, [&](TableRowData &r) { simpleRow(r, name, 1000, 5); });
        run(screen->_dryRunValidate());
        return std::make_pair(c.rows()[0].status, c.rows()[0].message.value_or(QString()));
    };
    EXPECT_EQ(statusOf(u"عدس"_s).first, RowStatus::ready);
    EXPECT_EQ(statusOf(u"شاي محمود"_s), std::make_pair(RowStatus::skipped, QString(u"الاسم مكرر"_s)))
        << "a name typed after the first run is looked up";
    // Going back to the first name must clear the skipped status left by the duplicate.
    EXPECT_EQ(statusOf(u"عدس"_s).first, RowStatus::ready);

    Product lentils;
    lentils.id = u"p2"_s;
    lentils.name = u"عدس"_s;
    lentils.pricesIqd = {{u"retail"_s, 1500}};
    // Stores the product behind the screen's back, as another window would.
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, lentils);
    BaseProducts &catalogue = *container().read(baseProductsProvider);
    // The catalogue picks up the stored product later, not at once. Without this wait the next dry
    // run could still work on the old catalogue.
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(catalogue.state().products.cbegin(), catalogue.state().products.cend(),
                           [](const Product &p) { return p.id == u"p2"_s; });
    }));
    EXPECT_EQ(statusOf(u"عدس"_s), std::make_pair(RowStatus::skipped, QString(u"الاسم مكرر"_s)))
        << "a product stored since the last run is seen";
}

TEST_F(UnifiedAddProductsScreenTest, AMixedSaveRemovesTheCreatedRowsAndKeepsTheDuplicate)
{
    UnifiedAddProductsScreen *screen = open();
    LiveProductsTableController &c = *screen->controller();
    fill(c, [](TableRowData &r) { simpleRow(r, u"سكر"_s, 1000, 5); });
    c.addEmptyRow();
    // The duplicate sits between two good rows, so the rows before and after it are removed and it
    // has to move to index 0 with its own status and message.
    fill(c, [](TableRowData &r) { simpleRow(r, u"شاي محمود"_s, 1000, 5); });
    c.addEmptyRow();
    fill(c, [](TableRowData &r) { simpleRow(r, u"رز"_s, 1000, 5); });
    run(screen->_saveAll());
    ASSERT_EQ(c.rowCount(), 1);
    EXPECT_EQ(c.rows()[0].name, u"شاي محمود"_s);
    EXPECT_EQ(c.rows()[0].status, RowStatus::skipped);
    EXPECT_EQ(c.rows()[0].message, u"اسم المنتج موجود مسبقاً"_s);
    ASSERT_EQ(screen->table()->tableView()->rowCount(), 1) << "the table shows the rows left";
    // Checks the widget as well as the controller: the cell must show the name of the row that is
    // left and carry the reason as its tooltip.
    auto *nameCell = qobject_cast<QLineEdit *>(screen->table()->cell(0, LiveProductsTable::Column::name));
    ASSERT_NE(nameCell, nullptr);
    EXPECT_EQ(nameCell->text(), u"شاي محمود"_s);
    EXPECT_EQ(nameCell->toolTip(), u"اسم المنتج موجود مسبقاً"_s);
    ASSERT_NE(screen->openDialog(), nullptr);
    EXPECT_EQ(screen->openDialog()->windowTitle(), u"✅ تم الحفظ"_s);
    // Three rows were sent: two created, one ignored. The details name the ignored one.
    EXPECT_EQ(screen->openDialog()->text(),
              u"تم إنشاء 2 منتج.\nتم تجاهل 1 منتج (مكرر أو غير صالح).\n\nتفاصيل:\n• شاي محمود: اسم المنتج موجود مسبقاً"_s);
    ASSERT_EQ(screen->openDialog()->buttons().size(), 1);
    EXPECT_EQ(screen->openDialog()->buttons()[0]->text(), u"حسناً"_s);
    shot(u"bulk_result_dialog"_s, screen->openDialog());
    // A row is left to be corrected, so the button just closes the dialog and doesn't leave the
    // screen.
    QTest::mouseClick(screen->openDialog()->buttons()[0], Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(navigator->topPage(), screen) << "the screen stays";
}

TEST_F(UnifiedAddProductsScreenTest, EverythingCreatedLeadsBackToTheProducts)
{
    UnifiedAddProductsScreen *screen = open();
    LiveProductsTableController &c = *screen->controller();
    fill(c, [](TableRowData &r) {
        r.name = u"تيشيرت"_s;
        r.hasVariants = true;
        // Two variants of one product, which the result counts apart: 1 product and 2 variants.
        r.variants = {variant(u"M"_s, u"أبيض"_s, 2, 4000, 8000), variant(u"L"_s, u"أبيض"_s, 3, 4000, 8000)};
        r.retailPrice = 8000;
    });
    run(screen->_saveAll());
    ASSERT_NE(screen->openDialog(), nullptr);
    EXPECT_EQ(screen->openDialog()->text(), u"تم إنشاء 1 منتج و 2 متغير.\n"_s);
    ASSERT_EQ(named(u"تيشيرت"_s).size(), 1);
    const Product shirt = named(u"تيشيرت"_s)[0];
    const QList<ProductVariant> variants =
        machine.run(container().read(productVariantRepositoryProvider)->getVariantsByProduct(*shirt.id, ownerUid));
    ASSERT_EQ(variants.size(), 2);
    for (const ProductVariant &v : variants) {
        // The row has no barcode, so the SKUs start with the new product's id. No wholesale price
        // was given either, so the retail price of 8000 stands in.
        EXPECT_TRUE(v.sku.startsWith(*shirt.id + u"-"_s)) << v.sku.toStdString();
        EXPECT_EQ(v.pricesIqd.value(u"wholesale"_s), 8000);
    }
    QPushButton *back = screen->openDialog()->buttons().value(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), u"العودة للمنتجات"_s);
    // Going back may delete the screen, so a guarded pointer is used: it turns null by itself, and
    // the check accepts either a deleted screen or one that is no longer on top.
    QPointer<UnifiedAddProductsScreen> alive(screen);
    QTest::mouseClick(back, Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(!alive || navigator->topPage() != alive.data());
    // Only the root page is left.
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(UnifiedAddProductsScreenTest, ARefusedVariantIsNamedAndTheScreenStays)
{
    UnifiedAddProductsScreen *screen = open();
    fill(*screen->controller(), [](TableRowData &r) {
        r.name = u"جوارب"_s;
        r.hasVariants = true;
        // A negative stock is refused by the variant controller.
        r.variants = {variant(u"S"_s, u"رمادي"_s, 4, 500, 1500), variant(u"XL"_s, u"كحلي"_s, -2, 500, 1500)};
        r.retailPrice = 1500;
    });
    run(screen->_saveAll());
    ASSERT_NE(screen->openDialog(), nullptr);
    const QString text = screen->openDialog()->text();
    EXPECT_NE(screen->openDialog()->windowTitle(), u"✅ تم الحفظ"_s);
    // The product and its first variant are kept although the second was refused; there is no
    // rollback.
    EXPECT_TRUE(text.startsWith(u"تم إنشاء 1 منتج و 1 متغير."_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"تفاصيل:\n• جوارب (XL - كحلي): ما انحفظ هذا المتغير"_s)) << text.toStdString();
    ASSERT_EQ(screen->openDialog()->buttons().size(), 1);
    // The button is the plain OK and not the way back to the products, because something was
    // refused.
    EXPECT_EQ(screen->openDialog()->buttons()[0]->text(), u"حسناً"_s);
}

TEST_F(UnifiedAddProductsScreenTest, FiveRowsOfflineThenOnlineReachTheCloudOnce)
{
    // Offline before the screen opens, so what the save writes has to wait in the sync queue until
    // the second half of the test.
    machine.setOnline(false);
    UnifiedAddProductsScreen *screen = open();
    LiveProductsTableController &c = *screen->controller();
    fill(c, [](TableRowData &r) {
        r.name = u"حذاء جلد"_s;
        r.hasVariants = true;
        r.variants = {variant(u"41"_s, u"بني"_s, 2, 20000, 35000), variant(u"42"_s, u"بني"_s, 1, 20000, 35000)};
        r.retailPrice = 35000;
    });
    c.addEmptyRow();
    fill(c, [](TableRowData &r) {
        r.name = u"قبعة"_s;
        r.hasVariants = true;
        r.variants = {variant(u"واحد"_s, u"أحمر"_s, 5, 3000, 6000)};
        r.retailPrice = 6000;
    });
    c.addEmptyRow();
    fill(c, [](TableRowData &r) { simpleRow(r, u"شاي محمود"_s, 9000, 3, 11500); });
    c.addEmptyRow();
    // Setting the bar's currency changes the rows already in the table. Switching to USD and back
    // to IQD therefore leaves all rows in IQD, and the edit that follows turns just the headset
    // row to USD.
    screen->setCurrency(u"USD"_s);
    fill(c, [](TableRowData &r) { simpleRow(r, u"سماعة"_s, 10, 4, 25000); });
    screen->setCurrency(u"IQD"_s);
    c.editRow(c.rows().last().key, [](TableRowData &r) { r.currency = u"USD"_s; }, true);
    c.addEmptyRow();
    fill(c, [](TableRowData &r) { simpleRow(r, u"مصباح"_s, 2000, 0, 4000); });
    run(screen->_saveAll());

    // Five rows went in and four were created; the row named like the seeded product stays.
    ASSERT_EQ(c.rowCount(), 1);
    EXPECT_EQ(c.rows()[0].name, u"شاي محمود"_s);
    EXPECT_EQ(c.rows()[0].message, u"اسم المنتج موجود مسبقاً"_s);
    auto layers = container().read(costLayerRepositoryProvider);
    const auto layersOf = [&](const Product &p) { return machine.run(layers->getCostLayersForProduct(ownerUid, *p.id)); };
    ASSERT_EQ(named(u"سماعة"_s).size(), 1);
    const Product headset = named(u"سماعة"_s)[0];
    // The dollar cost is converted when saving: 10 × 1460 = 14600 dinars.
    EXPECT_DOUBLE_EQ(headset.costPriceInPrimaryCurrency.value_or(0), 14600) << "ten dollars at 1460";
    EXPECT_EQ(headset.stock, 4);
    EXPECT_EQ(layersOf(headset).size(), 1);
    ASSERT_EQ(named(u"مصباح"_s).size(), 1);
    EXPECT_EQ(named(u"مصباح"_s)[0].stock, 0);
    EXPECT_TRUE(layersOf(named(u"مصباح"_s)[0]).isEmpty()) << "no layer for stock 0";
    ASSERT_EQ(named(u"حذاء جلد"_s).size(), 1);
    const Product shoe = named(u"حذاء جلد"_s)[0];
    EXPECT_EQ(machine.run(container().read(productVariantRepositoryProvider)->getVariantsByProduct(*shoe.id, ownerUid)).size(), 2);
    // The parent's stock is the sum of its variants: 2 + 1 = 3.
    EXPECT_EQ(ProductLocalRecords(*machine.local).getProduct(ownerUid, *shoe.id)->stock, 3);
    const QList<CostLayer> shoeLayers = layersOf(shoe);
    ASSERT_EQ(shoeLayers.size(), 2) << "one opening layer a variant";
    // Compares the sum, so that the order in which the two layers come back doesn't matter.
    EXPECT_EQ(shoeLayers[0].initialQuantity + shoeLayers[1].initialQuantity, 3);
    EXPECT_DOUBLE_EQ(shoeLayers[0].costInPrimaryCurrency, 20000);
    ASSERT_EQ(named(u"قبعة"_s).size(), 1);

    machine.setOnline(true);
    auto &service = *container().read(syncServiceProvider);
    // Ties the sync service to the signed-in shop. It comes before the first syncNow, which needs
    // to know whose records to send.
    followSignedInShop(service, *shop);
    SyncQueue &queue = *container().read(syncQueueProvider);
    // Each pass runs one sync and then looks at the queue, so records that need more than one
    // round still get through. The result is ignored here because the next check reports a queue
    // that didn't empty.
    waitFor([&] {
        machine.run(service.syncNow());
        return queue.list().records.isEmpty();
    }, 20'000);
    EXPECT_TRUE(queue.list().records.isEmpty());
    // Reads the cloud itself and not the machine's local copy, so it shows what really arrived.
    const QList<DocumentSnapshot> docs =
        norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s}))))
            .docs();
    QMap<QString, int> counts;
    // Counts documents per name, skipping snapshots without data. A product uploaded twice under
    // two ids would show up as 2.
    for (const DocumentSnapshot &d : docs)
        if (d.data())
            ++counts[d.data()->value(u"name"_s).toString()];
    for (const QString &name : {u"حذاء جلد"_s, u"قبعة"_s, u"سماعة"_s, u"مصباح"_s})
        EXPECT_EQ(counts.value(name), 1) << name.toStdString();
    EXPECT_EQ(counts.value(u"شاي محمود"_s), 0) << "the seeded product is only local; the duplicate made none";
    const QList<DocumentSnapshot> shoeVariants =
        norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(
                             CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s, *shoe.id, u"variants"_s}))))
            .docs();
    EXPECT_EQ(shoeVariants.size(), 2);
}

TEST_F(UnifiedAddProductsScreenTest, TheDrawersProductListOpensItAndItsRowsAreTyped)
{
    // Uses a window and navigator of its own, in place of the fixture's, so the way from the
    // drawer is walked as a whole.
    auto window = std::make_unique<QWidget>();
    window->setLayoutDirection(Qt::RightToLeft);
    window->resize(1280, 800);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *nav = new Navigator(window.get());
    layout->addWidget(nav);
    ProductsFromDrawer drawer;
    UnifiedProductsScreen *list = drawer.open({&container(), &machine.client->fileStore(), ownerAccess(), u"store.norvale.iq"_s},
                                              nav, [&](UnifiedProductsScreen *s) { nav->setRoot(s); });
    ASSERT_NE(list, nullptr);
    window->show();
    // Just gives the list time to appear. The result isn't checked, since the steps below fail
    // clearly if the list is unusable.
    waitFor([&] { return list->isVisible(); }, 2000);
    drainEvents();
    // Clicks the bar's button when there is one, and otherwise opens the bulk entry directly.
    if (QToolButton *bulk = list->barButton(u"إضافة موحّدة"_s))
        QTest::mouseClick(bulk, Qt::LeftButton);
    else
        list->openBulkEntry();
    drainEvents();
    auto *screen = qobject_cast<UnifiedAddProductsScreen *>(nav->topPage());
    ASSERT_NE(screen, nullptr) << "the list's entry opens the bulk entry";
    ASSERT_TRUE(waitFor([&] { return screen->accessDecision() == AccessDecision::allow; }));
    drainEvents();
    LiveProductsTable *table = screen->table();
    using Column = LiveProductsTable::Column;
    auto *name = qobject_cast<QLineEdit *>(table->cell(0, Column::name));
    ASSERT_NE(name, nullptr);
    typeText(name, u"زيت زيتون"_s);
    // Typed in Arabic-Indic digits, which must be read as 4000; the stored cost is compared with
    // that number below.
    typeText(qobject_cast<QLineEdit *>(table->cell(0, Column::cost)), u"٤٠٠٠"_s);
    typeText(qobject_cast<QLineEdit *>(table->cell(0, Column::retail)), u"6500"_s);
    EXPECT_EQ(screen->table()->categorySuggestions(), QStringList{u"مشروبات"_s}) << "from the whole catalogue";
    QTest::mouseClick(screen->stripButton(u"إضافة صف"_s), Qt::LeftButton);
    EXPECT_EQ(screen->rowsBadge()->text(), u"عدد الصفوف: 2"_s);
    shot(u"bulk_screen_table"_s, window.get());
    // Takes the empty second row out again, so that only the typed row is saved.
    QTest::mouseClick(qobject_cast<QToolButton *>(table->cell(1, Column::remove)), Qt::LeftButton);
    QTest::mouseClick(screen->stripButton(u"حفظ الكل"_s), Qt::LeftButton);
    // The click starts the save without handing the test a task to run, so the test waits for the
    // dialog.
    ASSERT_TRUE(waitFor([&] { return screen->openDialog() != nullptr; }));
    EXPECT_EQ(screen->openDialog()->windowTitle(), u"✅ تم الحفظ"_s);
    ASSERT_EQ(named(u"زيت زيتون"_s).size(), 1);
    EXPECT_DOUBLE_EQ(named(u"زيت زيتون"_s)[0].costPriceInPrimaryCurrency.value_or(0), 4000);
    screen->openDialog()->reject();
    drainEvents();
    // The window with its pages goes before the drawer that opened them, and both go before the
    // fixture tears down the container.
    window.reset();
    drawer.reset();
}

TEST_F(UnifiedAddProductsScreenTest, TheScannerAndImportPagesLeaveTheTableAsItWas)
{
    UnifiedAddProductsScreen *screen = open();
    fill(*screen->controller(), [](TableRowData &r) { simpleRow(r, u"ملح"_s, 250, 8); });
    for (const QString &button : {u"باركود"_s, u"الاستيراد"_s}) {
        SCOPED_TRACE(button.toStdString());
        QTest::mouseClick(screen->stripButton(button), Qt::LeftButton);
        drainEvents();
        // Root, bulk entry and the opened page make three. Opened without the drawer, the two
        // buttons lead to the placeholder page.
        ASSERT_EQ(navigator->depth(), 3);
        EXPECT_NE(qobject_cast<PlaceholderScreen *>(navigator->topPage()), nullptr);
        navigator->pop();
        drainEvents();
        EXPECT_EQ(navigator->topPage(), screen);
        // The row typed before leaving must still be there, with its name, once the page is
        // popped.
        ASSERT_EQ(screen->controller()->rowCount(), 1);
        EXPECT_EQ(screen->controller()->rows()[0].name, u"ملح"_s);
    }
}

TEST_F(UnifiedAddProductsScreenTest, TheBarsCurrencyReachesEveryRowAndTheRowsAddedLater)
{
    UnifiedAddProductsScreen *screen = open();
    QComboBox *box = screen->currencySelector()->dropDown();
    const int usd = box->findData(u"USD"_s);
    ASSERT_GE(usd, 0);
    // Emits the signal by hand: a combo box sends activated when a person picks an entry, and not
    // when code changes the index.
    box->activated(usd);
    EXPECT_EQ(screen->currency(), u"USD"_s);
    EXPECT_EQ(screen->controller()->rows()[0].currency, u"USD"_s);
    QTest::mouseClick(screen->stripButton(u"إضافة صف"_s), Qt::LeftButton);
    EXPECT_EQ(screen->controller()->rows()[1].currency, u"USD"_s);
}

TEST_F(UnifiedAddProductsScreenTest, TheSuggestionsIgnoreTheTillsSearch)
{
    Product soap;
    soap.id = u"p2"_s;
    soap.name = u"صابون"_s;
    soap.category = u"منظفات"_s;
    soap.brand = u"لوكس"_s;
    soap.pricesIqd = {{u"retail"_s, 1000}};
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, soap);
    // The till's search for tea doesn't match the soap, so suggestions taken from the filtered
    // list would lack its category. It is set before the screen opens.
    container().read(posSearchQueryProvider)->setText(u"شاي"_s);
    UnifiedAddProductsScreen *screen = open();
    // Waits for two categories, the seeded product's and the soap's. There is one brand, because
    // the seeded product has none.
    ASSERT_TRUE(waitFor([&] { return screen->table()->categorySuggestions().size() == 2; }, 5000))
        << screen->table()->categorySuggestions().join(u", "_s).toStdString();
    EXPECT_TRUE(screen->table()->categorySuggestions().contains(u"منظفات"_s));
    EXPECT_EQ(screen->table()->brandSuggestions(), QStringList{u"لوكس"_s});
}

TEST_F(UnifiedAddProductsScreenTest, TheStripAndTheTableFollowTheWidth)
{
    // The two sides of the limit: at 599 the layout is narrow, at 600 it is wide.
    for (int width : {599, 600}) {
        SCOPED_TRACE(width);
        UnifiedAddProductsScreen *screen = open(width);
        drainEvents();
        const bool narrow = width < 600;
        EXPECT_EQ(screen->isNarrow(), narrow);
        // The save button carries a shorter label on the narrow strip, so exactly one of the two
        // labels is found at each width.
        EXPECT_EQ(screen->stripButton(u"حفظ الكل"_s) != nullptr, !narrow);
        EXPECT_EQ(screen->stripButton(u"حفظ"_s) != nullptr, narrow);
        EXPECT_EQ(screen->table()->tableView() != nullptr && screen->table()->tableView()->isVisible(), !narrow);
        // The narrow layout shows one card for each row, here the single starting row. The wide
        // one shows the table and no cards.
        EXPECT_EQ(screen->table()->cards().size(), narrow ? 1 : 0);
        if (narrow)
            shot(u"bulk_screen_cards_599"_s, navigator.get());
        navigator->pop();
        drainEvents();
    }
}

// ---- with services the test scripts ----

class UnifiedAddProductsScreenScriptedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installKitTheme(); }
    void SetUp() override { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void TearDown() override
    {
        // Destroys the screen while the scripted sources and the clock it points to are still
        // alive, and before the layout direction is put back.
        screen.reset();
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Sets up shop, employee and account first and builds the screen last, so that its first
    // access decision already sees them. The default account is the shop's owner id.
    void make(EmployeeState employee, std::optional<QString> account = u"owner-1"_s)
    {
        shopSource.setShopState(ShopState::of(ShopAccess{u"shop-1"_s, u"owner-1"_s, {}}));
        employees.setEmployeeState(std::move(employee));
        accounts.setAccountId(std::move(account));
        UnifiedAddProductsServices s;
        s.shop = &shopSource;
        s.employee = &employees;
        s.account = &accounts;
        s.clock = &clock;
        // Gives one result for each draft, in the order of the drafts, as the screen expects.
        // Names that begin with the word for "duplicate" are refused, others are created with an
        // id made from the name. The coroutine reaches its capture through the lambda object, so
        // that object must outlive the suspended call.
        s.addOrUpdateMany = [this](QList<ProductDraft> drafts, QString) -> QCoro::Task<QList<ProductEntryResult>> {
            // A slow entry service: it answers a second later.
            co_await clock.sleep(std::chrono::seconds(1));
            QList<ProductEntryResult> results;
            for (const ProductDraft &d : drafts) {
                if (d.name.startsWith(u"مكرر"_s)) {
                    results.append(ProductEntryResult::kDuplicateName);
                    continue;
                }
                Product p;
                p.id = u"id-"_s + d.name;
                p.name = d.name;
                results.append(ProductEntryResult::created(p));
            }
            co_return results;
        };
        // Finds each draft valid, so a refusal in these tests can only come from the save.
        s.validateMany = [](QList<ProductDraft> drafts, QString) -> QCoro::Task<QList<ProductEntryResult>> {
            co_return QList<ProductEntryResult>(drafts.size(), ProductEntryResult::kValidRow);
        };
        s.addVariant = [](QString, QString, ProductVariant) -> QCoro::Task<bool> { co_return true; };
        screen = std::make_unique<UnifiedAddProductsScreen>(std::move(s));
        screen->resize(1100, 700);
        screen->show();
        drainEvents();
    }

    // The services hold pointers to the clock and the three sources. With the screen declared last
    // it is also the first to be destroyed.
    FakeClock clock;
    ManualShopSource shopSource;
    ManualEmployeeSource employees;
    ManualAccountSource accounts;
    std::unique_ptr<UnifiedAddProductsScreen> screen;
};

TEST_F(UnifiedAddProductsScreenScriptedTest, WhileASaveRunsTheRowsStayAndExactlyTheCreatedOnesGo)
{
    make(EmployeeState::withRole(u"Manager"_s, u"shop-1"_s));
    LiveProductsTableController &c = *screen->controller();
    fill(c, [](TableRowData &r) { simpleRow(r, u"أول"_s, 100, 1); });
    c.addEmptyRow();
    fill(c, [](TableRowData &r) { simpleRow(r, u"مكرر ثاني"_s, 100, 1); });
    c.addEmptyRow();
    fill(c, [](TableRowData &r) { simpleRow(r, u"ثالث"_s, 100, 1); });
    // Started without waiting: the save runs up to the service's one-second sleep and then hands
    // control back, which leaves the screen busy for the checks below.
    startDetached(screen->_saveAll(), u"test save"_s);
    ASSERT_TRUE(screen->isBusy());
    using Column = LiveProductsTable::Column;
    QWidget *bin = screen->table()->cell(0, Column::remove);
    ASSERT_NE(bin, nullptr);
    EXPECT_FALSE(bin->isEnabled());
    // Tries both ways to remove a row, the disabled button and the controller itself. The lock has
    // to hold in the controller too, not just in the widgets.
    QTest::mouseClick(static_cast<QToolButton *>(bin), Qt::LeftButton);
    c.removeRow(0);
    EXPECT_TRUE(qobject_cast<QLineEdit *>(screen->table()->cell(1, Column::name))->isReadOnly());
    EXPECT_FALSE(screen->stripButton(u"إضافة صف"_s)->isEnabled());
    c.addEmptyRow();
    EXPECT_EQ(c.rowCount(), 3) << "nothing added or removed while saving";
    // Exactly the second the service sleeps, so its results arrive now and the rows are unlocked.
    clock.advance(std::chrono::seconds(1));
    drainEvents();
    EXPECT_FALSE(screen->isBusy());
    ASSERT_EQ(c.rowCount(), 1);
    EXPECT_EQ(c.rows()[0].name, u"مكرر ثاني"_s);
    EXPECT_EQ(c.rows()[0].status, RowStatus::skipped);
    EXPECT_TRUE(screen->table()->cell(0, Column::remove)->isEnabled());
}

TEST_F(UnifiedAddProductsScreenScriptedTest, ARowDeletedBeforeTheResultsShiftsNothing)
{
    // The rows are locked, yet if a row vanished by another road the results still go by key.
    make(EmployeeState::withRole(u"Owner"_s, u"shop-1"_s));
    LiveProductsTableController &c = *screen->controller();
    // Results will come back as created, then duplicate. Matched by position after the edits
    // below, "created" would remove the duplicate row and "duplicate" would mark the new one;
    // matched by key, each result finds its own row.
    fill(c, [](TableRowData &r) { simpleRow(r, u"أول"_s, 100, 1); });
    c.addEmptyRow();
    fill(c, [](TableRowData &r) { simpleRow(r, u"مكرر"_s, 100, 1); });
    startDetached(screen->_saveAll(), u"test save"_s);
    // Opens the lock by hand to remove a row while the save is still waiting, which the screen
    // itself doesn't allow.
    c.setLocked(false);
    c.removeRow(0);
    c.addEmptyRow();
    fill(c, [](TableRowData &r) { simpleRow(r, u"جديد لم يرسل"_s, 100, 1); });
    // Puts the lock back, so the results arrive in the state the screen left.
    c.setLocked(true);
    clock.advance(std::chrono::seconds(1));
    drainEvents();
    QStringList names;
    for (const TableRowData &r : c.rows())
        names.append(r.name);
    EXPECT_EQ(names, (QStringList{u"مكرر"_s, u"جديد لم يرسل"_s}));
    EXPECT_EQ(c.rows()[0].status, RowStatus::skipped);
    // This row was never sent, so no result may touch its status.
    EXPECT_EQ(c.rows()[1].status, RowStatus::none);
}

// One row of the access table. The text in who is used for the failure message alone.
struct AccessCase {
    const char *who;
    EmployeeState employee;
    std::optional<QString> account;
    AccessDecision decision;
};

// Joins the scripted fixture with the parameter interface, so a test can call make() with the
// values of its own case.
class UnifiedAddProductsScreenAccessTest : public UnifiedAddProductsScreenScriptedTest,
                                           public ::testing::WithParamInterface<AccessCase> {};

TEST_P(UnifiedAddProductsScreenAccessTest, TheGateDecidesThroughTheCatalogueRule)
{
    make(GetParam().employee, GetParam().account);
    EXPECT_EQ(screen->accessDecision(), GetParam().decision) << GetParam().who;
    switch (GetParam().decision) {
    case AccessDecision::wait:
        EXPECT_TRUE(screen->loadingPage()->isVisible());
        EXPECT_EQ(screen->table(), nullptr);
        screen->grab().save(screenshots() + u"/bulk_screen_loading.png"_s);
        // The employee record changes while the screen is open, and the screen must decide again
        // without being rebuilt.
        employees.setEmployeeState(EmployeeState::withRole(u"Cashier"_s, u"shop-1"_s));
        EXPECT_EQ(screen->accessDecision(), AccessDecision::refuse) << "decided again when the record arrives";
        break;
    // The braces give texts a scope of its own; without them the jump to the next case would cross
    // its initialisation, which C++ forbids.
    case AccessDecision::refuse: {
        ASSERT_NE(screen->refusedPage(), nullptr);
        EXPECT_TRUE(screen->refusedPage()->isVisible());
        EXPECT_EQ(screen->table(), nullptr);
        QStringList texts;
        for (QLabel *l : screen->refusedPage()->findChildren<QLabel *>())
            texts.append(l->text());
        EXPECT_TRUE(texts.contains(u"غير مصرح لك بهذه العملية"_s));
        EXPECT_TRUE(texts.contains(u"يحتاج إضافة المنتجات صلاحية مدير أو مسؤول مخزون"_s));
        screen->grab().save(screenshots() + u"/bulk_screen_refused.png"_s);
        break;
    }
    case AccessDecision::allow:
        EXPECT_TRUE(screen->contentPage()->isVisible());
        EXPECT_NE(screen->table(), nullptr);
        break;
    }
}

// The two cases without a record differ in the account alone: owner-1 is the shop's owner and is
// let in, the stranger isn't. The loading case also uses owner-1, yet has to wait, so the account
// doesn't decide until it is known that there is no record.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnifiedAddProductsScreenAccessTest,
    ::testing::Values(AccessCase{"owner", EmployeeState::withRole(u"Owner"_s, u"shop-1"_s), u"owner-1"_s, AccessDecision::allow},
                      AccessCase{"manager", EmployeeState::withRole(u"Manager"_s, u"shop-1"_s), u"m"_s, AccessDecision::allow},
                      AccessCase{"inventory manager", EmployeeState::withRole(u"Inventory Manager"_s, u"shop-1"_s), u"i"_s,
                                 AccessDecision::allow},
                      AccessCase{"cashier", EmployeeState::withRole(u"Cashier"_s, u"shop-1"_s), u"c"_s, AccessDecision::refuse},
                      AccessCase{"the shop's own account, no record", EmployeeState::noRecord(), u"owner-1"_s,
                                 AccessDecision::allow},
                      AccessCase{"another account, no record", EmployeeState::noRecord(), u"stranger"_s,
                                 AccessDecision::refuse},
                      AccessCase{"record still loading", EmployeeState::loading(), u"owner-1"_s, AccessDecision::wait}));

} // namespace
} // namespace norvale::test

namespace norvale::test {
namespace {

// ---- the spreadsheet import and the barcode entry, reached from the bulk entry ----

// Hands out the workbook the test wrote.
class WorkbookPicker final : public ImagePicker {
public:
    QCoro::Task<QStringList> pickMultiImage(QWidget *, Request) override { co_return QStringList(); }
    // Answers with whatever path holds at that moment, so a test has to set it before pressing the
    // pick button.
    QCoro::Task<std::optional<QString>> pickFile(QWidget *, QString, QString) override { co_return path; }
    std::optional<QString> path;
};

// Adds a second window with its own navigator to the base fixture, which still supplies the
// container, cloud and signed-in owner.
class BulkImportProductsScreenTest : public UnifiedAddProductsScreenTest {
protected:
    // The bulk entry from the drawer's product list, inside a window of its own.
    UnifiedAddProductsScreen *bulkFromDrawer()
    {
        // Kept in members and not in locals, because the returned screen lives in this window and
        // the caller goes on using it.
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(1280, 800);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        UnifiedProductsScreen *list = drawer.open({&container(), &machine.client->fileStore(), ownerAccess(), u"store.norvale.iq"_s},
                                                  nav, [&](UnifiedProductsScreen *s) { nav->setRoot(s); });
        EXPECT_NE(list, nullptr);
        // The helper returns a pointer, so it can't use a fatal ASSERT. It records the failure,
        // returns null and leaves it to the caller to stop.
        if (!list)
            return nullptr;
        window->show();
        waitFor([&] { return list->isVisible(); }, 2000);
        drainEvents();
        QToolButton *bulk = list->barButton(u"إضافة موحّدة"_s);
        EXPECT_NE(bulk, nullptr);
        if (bulk)
            QTest::mouseClick(bulk, Qt::LeftButton);
        else
            list->openBulkEntry();
        drainEvents();
        auto *screen = qobject_cast<UnifiedAddProductsScreen *>(nav->topPage());
        EXPECT_NE(screen, nullptr);
        if (screen) {
            EXPECT_TRUE(waitFor([&] { return screen->accessDecision() == AccessDecision::allow; }));
        }
        drainEvents();
        return screen;
    }

    // Clicks a button of the strip and returns the new top page as the requested type. The cast
    // gives null when another kind of page opened, such as the placeholder, and that fails the
    // test with the button's name.
    template<typename Page>
    Page *openFromStrip(UnifiedAddProductsScreen *bulk, const QString &button)
    {
        QPushButton *b = bulk->stripButton(button);
        EXPECT_NE(b, nullptr) << button.toStdString();
        if (!b)
            return nullptr;
        QTest::mouseClick(b, Qt::LeftButton);
        drainEvents();
        auto *page = qobject_cast<Page *>(nav->topPage());
        EXPECT_NE(page, nullptr) << button.toStdString() << " opens its screen, not the placeholder";
        return page;
    }

    // Waits for the dialog a task opens and presses its button.
    KitMessageDialog *answer(const std::function<KitMessageDialog *()> &dialog)
    {
        // Waits up to ten seconds and then asks for the dialog once more, so the result is null if
        // none came. Accepting the dialog is left to the caller.
        waitFor([&] { return dialog() && dialog()->isVisible(); }, 10'000);
        KitMessageDialog *d = dialog();
        return d;
    }

    void TearDown() override
    {
        // The window goes first, then the drawer, and last the base fixture with its own
        // navigator.
        window.reset();
        drawer.reset();
        UnifiedAddProductsScreenTest::TearDown();
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window through its Qt parent, so it must not be used after the window is reset.
    Navigator *nav = nullptr;
    ProductsFromDrawer drawer;
};

TEST_F(BulkImportProductsScreenTest, AWorkbookAndThreeScansOfflineThenOnlineReachTheCloudOnce)
{
    auto picker = std::make_shared<WorkbookPicker>();
    // Both overrides come before the pages are opened, so that the pages find the test's picker
    // and lookup service.
    container().overrideWithValue<ImagePicker>(imagePickerProvider, picker);
    ProductDatabaseServer databases;
    // Runs on the system clock, unlike the machine with its fake one, so the request limit passes
    // in real time.
    auto http = std::make_shared<NetworkHttpGetter>(Clock::system(), GlobalProductService::kRequestLimit);
    // Refers to the local server object, so lookups may only run while this test body is active.
    container().overrideWith<ProductLookupService>(productLookupServiceProvider, [&databases, http](ProviderContainer &c) {
        return std::make_shared<ProductLookupService>(
            c.read(productRepositoryProvider), std::make_shared<GlobalProductService>(*http, Clock::system(), databases.hosts()),
            http);
    });
    machine.setOnline(false);

    // 200 rows: 193 plain ones with numeric barcodes, two repeats of their names, a UPC-A code
    // stored as a number, a stock of 0 with a cost and one without, and two hamza forms of a name.
    QList<QVariantList> rows;
    // By position, a row holds the name, the category, the cost at index 3, the retail price at 4,
    // the stock at 7 and the barcode at 10. A double holds whole numbers of this size exactly, so
    // 6290000000000 + i loses no digit.
    for (int i = 0; i < 193; ++i)
        rows.append({u"صنف %1"_s.arg(i), u"قرطاسية"_s, QVariant(), 2.0, 5000.0 + i, QVariant(), QVariant(), 3.0, QVariant(),
                     QVariant(), 6290000000000.0 + i});
    rows.append({u"صنف 5"_s, QVariant(), QVariant(), 2.0, 5000.0});
    // The blank at the end is on purpose: once trimmed, the name repeats an earlier row.
    rows.append({u"صنف 7 "_s, QVariant(), QVariant(), 2.0, 5000.0});
    rows.append({u"علبة مناديل"_s, QVariant(), QVariant(), 1.0, 2500.0, QVariant(), QVariant(), 6.0, QVariant(), QVariant(),
                 725272730706.0});
    rows.append({u"كشاف"_s, QVariant(), QVariant(), 3.0, 9000.0, QVariant(), QVariant(), 0.0});
    rows.append({u"بطارية"_s, QVariant(), QVariant(), QVariant(), 9000.0, QVariant(), QVariant(), 0.0});
    rows.append({u"أقلام"_s, QVariant(), QVariant(), 1.0, 750.0, QVariant(), QVariant(), 10.0});
    rows.append({u"اقلام"_s, QVariant(), QVariant(), 1.0, 750.0, QVariant(), QVariant(), 10.0});
    // 193 plain rows, two repeats, the UPC-A row, two with stock 0 and the two hamza forms: 193 +
    // 2 + 1 + 2 + 2 = 200.
    ASSERT_EQ(rows.size(), 200);
    const QString path = folder.filePath(u"supplier.xlsx"_s);
    {
        // The inner block destroys the file object, which closes and flushes the workbook before
        // the screen reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ImportWorkbooks::rows(rows));
    }
    picker->path = path;

    UnifiedAddProductsScreen *bulk = bulkFromDrawer();
    ASSERT_NE(bulk, nullptr);
    auto *import = openFromStrip<BulkImportProductsScreen>(bulk, u"الاستيراد"_s);
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(waitFor([&] { return import->contentPage() && import->currentPage() == import->contentPage(); }));
    QTest::mouseClick(import->pickButton(), Qt::LeftButton);
    KitMessageDialog *loaded = answer([&] { return import->openDialog(); });
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->text(), u"تم تحميل 200 صفًا."_s);
    loaded->accept();
    // Waits for the rows and also for the first dialog to be gone, so that the next wait can't
    // pick up the old one.
    ASSERT_TRUE(waitFor([&] { return import->rows().size() == 200 && !import->openDialog(); }));
    import->setCostCurrency(u"USD"_s);
    // The cost currency is already set to USD here, so the cost column is read as dollars.
    QTest::mouseClick(import->startButton(), Qt::LeftButton);
    KitMessageDialog *excluded = answer([&] { return import->openDialog(); });
    ASSERT_NE(excluded, nullptr);
    // These are the rows that repeat a name within the file. Without them 200 - 2 = 198 drafts go
    // on to the save.
    EXPECT_EQ(excluded->windowTitle(), u"منتجات مستبعدة"_s);
    excluded->accept();
    KitMessageDialog *result = answer([&] {
        // Picked by its title, because the dialog about excluded rows may still be the open one
        // for a moment.
        KitMessageDialog *d = import->openDialog();
        return d && d->windowTitle() == u"نتيجة الاستيراد"_s ? d : nullptr;
    });
    ASSERT_NE(result, nullptr);
    // Of the 198 drafts 196 are created. The battery has no cost, and the second hamza form counts
    // as the name of the first, so both are ignored with a reason.
    EXPECT_EQ(result->text(),
              u"✅ انتسجّل 196 منتج. تم تجاهل 2 (مكرر أو غير صالح).\n\nتفاصيل:\n"
              "• بطارية: سعر التكلفة مطلوب ويجب أن يكون أكبر من صفر\n• اقلام: اسم المنتج موجود مسبقاً"_s);
    result->accept();
    // Accepting closes the dialog, but the import task may still be finishing. The page is
    // compared only after it has ended.
    ASSERT_TRUE(waitFor([&] { return !import->isImportRunning(); }));
    EXPECT_EQ(nav->topPage(), import) << "two drafts were not created: the screen stays";

    ASSERT_EQ(named(u"صنف 0"_s).size(), 1);
    EXPECT_EQ(named(u"صنف 0"_s)[0].barcode, u"6290000000000"_s) << "a numeric barcode keeps its digits";
    EXPECT_DOUBLE_EQ(named(u"صنف 0"_s)[0].costPriceInPrimaryCurrency.value_or(0), 2 * 1460.0) << "two dollars at 1460";
    EXPECT_EQ(named(u"صنف 5"_s).size(), 1);
    ASSERT_EQ(named(u"علبة مناديل"_s).size(), 1);
    EXPECT_EQ(named(u"علبة مناديل"_s)[0].barcode, u"725272730706"_s) << "a UPC-A code stays";
    ASSERT_EQ(named(u"كشاف"_s).size(), 1);
    // A stock of 0 is accepted when a cost is given; it was the missing cost that kept the battery
    // out.
    EXPECT_EQ(named(u"كشاف"_s)[0].stock, 0);
    EXPECT_TRUE(named(u"بطارية"_s).isEmpty());
    EXPECT_EQ(named(u"أقلام"_s).size(), 1);
    EXPECT_TRUE(named(u"اقلام"_s).isEmpty());

    // Back to the bulk entry, whose strip holds the barcode button.
    nav->pop();
    drainEvents();
    ASSERT_EQ(nav->topPage(), bulk);
    auto *scan = openFromStrip<BarcodeAddProductsScreen>(bulk, u"باركود"_s);
    ASSERT_NE(scan, nullptr);
    ASSERT_TRUE(waitFor([&] { return scan->currentPage() == scan->contentPage(); }));
    bool looked = false;
    QObject::connect(scan, &BarcodeAddProductsScreen::lookupFinished, [&] { looked = true; });
    // Clears the flag before each scan, so that the signal of an earlier lookup can't end the wait
    // for this one.
    const auto lookUp = [&](const QString &code) {
        looked = false;
        startDetached(scan->_lookupAndAddProduct(code), u"scan"_s);
        return waitFor([&] { return looked; }, 20'000);
    };
    // The imported UPC-A code is found by a scan of it.
    ASSERT_TRUE(lookUp(u"725272730706"_s));
    ASSERT_NE(scan->openDialog(), nullptr);
    EXPECT_EQ(scan->openDialog()->windowTitle(), u"منتج موجود"_s);
    EXPECT_TRUE(scan->openDialog()->text().contains(u"علبة مناديل"_s));
    scan->openDialog()->accept();
    // A code that belongs to a stored product opens the dialog and adds no draft.
    EXPECT_TRUE(scan->drafts().isEmpty());
    // A code nobody knows, then one a public database knows.
    ASSERT_TRUE(lookUp(u"4006381333931"_s));
    // The answer is set after the unknown code was scanned, so just the next scan finds a product.
    // It carries two names, and the draft is expected to take the Arabic one.
    databases.answer("off", R"({"status":1,"product":{"code":"036000291452","product_name":"Tissues","product_name_ar":"مناديل ورقية"}})");
    ASSERT_TRUE(lookUp(u"036000291452"_s));
    ASSERT_EQ(scan->drafts().size(), 2);
    // An unknown code still becomes a draft, with a made-up name that contains the code.
    EXPECT_EQ(scan->drafts()[0].name, u"منتج جديد - 4006381333931"_s);
    EXPECT_EQ(scan->drafts()[1].name, u"مناديل ورقية"_s);
    EXPECT_EQ(scan->drafts()[1].source, u"global"_s);
    // Gives both drafts the same cost, price and stock. The second one's cost is replaced by a
    // dollar amount below.
    for (int i = 0; i < 2; ++i) {
        scan->editDraft(i, [](ScannedProductDraft &d) {
            d.cost = 800;
            d.retailPrice = 1250;
            d.stock = 4;
        });
    }
    // A dollar cost goes as the purchase cost only; the service turns it into dinars.
    scan->editDraft(1, [](ScannedProductDraft &d) {
        d.currency = u"USD"_s;
        d.cost = 2;
    });
    bool saved = false;
    // Connected before the save starts, so a save that ends quickly isn't missed.
    QObject::connect(scan, &BarcodeAddProductsScreen::saveFinished, [&] { saved = true; });
    startDetached(scan->_saveAllProducts(), u"save"_s);
    ASSERT_TRUE(waitFor([&] { return saved; }));
    ASSERT_NE(scan->openDialog(), nullptr);
    EXPECT_EQ(scan->openDialog()->text(), u"✅ انتسجّل 2 منتج. تم تجاهل 0 منتج (مكرر)."_s);
    ASSERT_EQ(named(u"مناديل ورقية"_s).size(), 1);
    // The leading zero must survive, so the code has to be handled as text the whole way.
    EXPECT_EQ(named(u"مناديل ورقية"_s)[0].barcode, u"036000291452"_s) << "the scanned UPC-A code stays";
    EXPECT_DOUBLE_EQ(named(u"مناديل ورقية"_s)[0].costPriceInPrimaryCurrency.value_or(0), 2 * 1460.0);
    ASSERT_EQ(named(u"منتج جديد - 4006381333931"_s).size(), 1);
    EXPECT_EQ(named(u"منتج جديد - 4006381333931"_s)[0].barcode, u"4006381333931"_s);
    scan->openDialog()->accept();
    drainEvents();

    machine.setOnline(true);
    auto &service = *container().read(syncServiceProvider);
    followSignedInShop(service, *shop);
    SyncQueue &queue = *container().read(syncQueueProvider);
    // Syncs again and again until the queue is empty, with a longer limit than the five-row test
    // because far more products are waiting.
    waitFor([&] {
        machine.run(service.syncNow());
        return queue.list().records.isEmpty();
    }, 60'000);
    EXPECT_TRUE(queue.list().records.isEmpty());
    const QList<DocumentSnapshot> docs =
        norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s}))))
            .docs();
    QMap<QString, int> counts;
    QMap<QString, QString> codes;
    for (const DocumentSnapshot &d : docs) {
        if (!d.data())
            continue;
        const QString name = d.data()->value(u"name"_s).toString();
        // Keeps a count and a barcode for each name. The barcode is the last one seen, which is
        // clear as long as the count is 1.
        ++counts[name];
        codes[name] = d.data()->value(u"barcode"_s).toString();
    }
    // 196 from the workbook and 2 from the scans. The seeded product isn't among them, since it
    // was only stored locally.
    EXPECT_EQ(docs.size(), 198);
    for (const QString &name : {u"صنف 0"_s, u"صنف 192"_s, u"علبة مناديل"_s, u"كشاف"_s, u"أقلام"_s, u"مناديل ورقية"_s,
                                u"منتج جديد - 4006381333931"_s})
        EXPECT_EQ(counts.value(name), 1) << name.toStdString();
    // The two UPC-A codes must reach the cloud unchanged, the one that began as a number in the
    // workbook and the scanned one with its leading zero.
    EXPECT_EQ(codes.value(u"علبة مناديل"_s), u"725272730706"_s);
    EXPECT_EQ(codes.value(u"مناديل ورقية"_s), u"036000291452"_s);
}

} // namespace
} // namespace norvale::test
