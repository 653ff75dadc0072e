/*
 * Drives the product controller against a till with a local store and a sync queue, and checks
 * three things after each call: the answer, the sequence of states it went through, and what was
 * stored or queued. Writers answer true or false and leave a message in the state, while the
 * export answers its message directly, or nullopt when a file was saved. Saving goes through a
 * fake that keeps the bytes, so the workbook can be read back cell by cell. The tests clear the
 * recorded statuses before a call whose exact sequence they compare.
 */
#include "product_repository_fixture.h"

#include "features/products/application/product_controller.h"
#include "shared/features/access_sources.h"
#include "shared/services/file_export_service.h"
#include "support/xlsx_read_back.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

using Status = ProductController::State::Status;

// Keeps what the export hands to the file saver and answers as told.
class FakeFileExportService final : public FileExportService {
public:
    // False plays a dialog that ended without a saved file.
    bool answer = true;
    // Stays 0 when the export gave up before asking for a place to save.
    int dialogs = 0;
    QByteArray bytes;
    QString fileName;

    bool exportBytesWithSaveDialog(const QByteArray &data, const QString &, const QString &name) override
    {
        ++dialogs;
        bytes = data;
        fileName = name;
        return answer;
    }
    // Fails without recording anything, so an export that skipped the dialog could not pass for a
    // saved one.
    bool exportBytes(const QByteArray &, const QString &) override { return false; }
};

// Joins a controller to one till with kShop selected. The tests read the till's local store and
// queue directly, so they see what a write left behind and not just what the controller says about
// it.
class ProductControllerTest : public ProductCloudFixture {
protected:
    void SetUp() override
    {
        ProductCloudFixture::SetUp();
        till = std::make_unique<ProductTill>(cloud, kShop);
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
        // The shared pointer has an empty owner and only points at the till's repository, so it
        // never deletes it. The till must therefore outlive the controller, which the order of the
        // members ensures: the controller is declared later and destroyed first.
        controller = std::make_unique<ProductController>(std::shared_ptr<ProductRepository>(std::shared_ptr<void>(),
                                                                                            &till->products),
                                                         &shop, files, till->machine.clock);
        // Connected after the shop is set, so the list does not start with states from the set-up.
        // Each signal adds one status, which lets a test see a passing Loading as well as the
        // final state.
        QObject::connect(controller.get(), &ProductController::stateChanged,
                         [this] { statuses.append(controller->state().status); });
    }

    template<typename T>
    T run(QCoro::Task<T> task) { return till->run(std::move(task)); }

    QList<SyncTransaction> queued() { return till->machine.queue->list().records; }

    // Gives a form with a retail price, which a product entered with stock needs. Tests of a
    // refusal take the price out again.
    static ProductController::NewProduct form(const QString &name, int stock, double cost)
    {
        ProductController::NewProduct input;
        input.name = name;
        input.pricesIqd = {{u"retail"_s, 2500.0}};
        input.cost = cost;
        input.stock = stock;
        return input;
    }

    std::unique_ptr<ProductTill> till;
    ManualShopSource shop;
    std::shared_ptr<FakeFileExportService> files = std::make_shared<FakeFileExportService>();
    std::unique_ptr<ProductController> controller;
    QList<Status> statuses;
};

TEST_F(ProductControllerTest, WithoutAShopEveryWriterFailsAtOnceWithItsMessage)
{
    shop.setShopState(ShopState::none());
    // Changing the shop may itself signal a state, which must not count as part of the calls
    // below.
    statuses.clear();
    Product withId = sellable(u"شاي"_s);
    // With an id set, the missing shop is the one reason left for the update to fail.
    withId.id = u"p1"_s;

    struct Case {
        const char *what;
        std::function<bool()> call;
        QString message;
    };
    const QList<Case> cases{
        {"add", [&] { return run(controller->addProduct(form(u"شاي"_s, 0, 1000))); },
         u"No shop selected to add product to."_s},
        {"update", [&] { return run(controller->updateProduct(withId)); }, u"لا يوجد متجر محدد لتحديث المنتج فيه."_s},
        {"delete", [&] { return run(controller->deleteProduct(u"p1"_s)); }, u"لا يوجد متجر محدد لحذف المنتج منه."_s},
    };
    for (const Case &c : cases) {
        statuses.clear();
        EXPECT_FALSE(c.call()) << c.what;
        // A list holding Error alone proves that Loading was never signalled on the way.
        EXPECT_EQ(statuses, QList<Status>{Status::Error}) << c.what << ": never busy";
        EXPECT_EQ(controller->state().message, c.message) << c.what;
    }
    // Checks both places a write could have reached: the queue for the cloud and the local store.
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_TRUE(ProductLocalRecords(*till->machine.local).getAllProducts(kShop).isEmpty());

    // The export answers its message and leaves the state as it was.
    statuses.clear();
    EXPECT_EQ(run(controller->exportProductsToExcel()), u"ما في محل محدد للتصدير"_s);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(files->dialogs, 0);
}

TEST_F(ProductControllerTest, AddWithoutStockStoresAProductWithoutBarcodeOrDollarPrices)
{
    ProductController::NewProduct input = form(u"فلتر زيت"_s, 0, 1500);
    input.partNumber = u"15400-PLM-A02"_s;
    input.fitment = {u"Honda Civic"_s};
    input.unit = u"قطعة"_s;
    EXPECT_TRUE(run(controller->addProduct(input)));
    EXPECT_EQ(statuses, (QList<Status>{Status::Loading, Status::Data}));

    const QList<Product> stored = ProductLocalRecords(*till->machine.local).getAllProducts(kShop);
    ASSERT_EQ(stored.size(), 1);
    const Product &p = stored[0];
    EXPECT_EQ(p.name, u"فلتر زيت"_s);
    // The form left the barcode unset, and it stays unset instead of becoming an empty text. The
    // queued record below leaves the key out altogether.
    EXPECT_EQ(p.barcode, std::nullopt);
    EXPECT_TRUE(p.pricesUsd.isEmpty());
    EXPECT_EQ(p.shopId, kShop);
    EXPECT_EQ(p.partNumber, u"15400-PLM-A02"_s);
    EXPECT_EQ(p.fitment, QStringList{u"Honda Civic"_s});
    EXPECT_EQ(p.costPriceInPrimaryCurrency, 1500);
    EXPECT_EQ(p.createdAt, till->machine.clock.now());
    // No stock, no layer.
    EXPECT_TRUE(InventoryLocalRecords(*till->machine.local).getAllCostLayers(kShop).isEmpty());
    const QList<SyncTransaction> records = queued();
    // One record for the product alone; with opening stock a cost layer and a movement would be
    // written too.
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].collection, u"products"_s);
    EXPECT_FALSE(records[0].data.contains(u"barcode"_s));
    EXPECT_EQ(records[0].data.value(u"pricesUsd"_s).toMap(), QVariantMap());
}

TEST_F(ProductControllerTest, StockAlwaysEntersWithItsCostLayer)
{
    // The names differ because the cases share one store and each product is found again by its
    // name.
    struct Case {
        QString name;
        double cost;
        double layerCost;
    };
    // A cost of 0 or less is recorded as an unknown (zero) cost, never an invented one.
    const QList<Case> cases{{u"شاي"_s, 1500, 1500}, {u"سكر"_s, 0, 0}, {u"ملح"_s, -20, 0}};
    for (const Case &c : cases) {
        EXPECT_TRUE(run(controller->addProduct(form(c.name, 12, c.cost)))) << c.name.toStdString();
        const QList<Product> products = ProductLocalRecords(*till->machine.local).getAllProducts(kShop);
        const auto product = std::find_if(products.begin(), products.end(), [&](const Product &p) { return p.name == c.name; });
        ASSERT_NE(product, products.end());
        EXPECT_EQ(product->stock, 12);
        QList<CostLayer> layers;
        // Layers of the earlier cases are still in the store, so they are sorted out by product
        // id.
        for (const CostLayer &layer : InventoryLocalRecords(*till->machine.local).getAllCostLayers(kShop)) {
            if (layer.productId == product->id)
                layers.append(layer);
        }
        ASSERT_EQ(layers.size(), 1) << c.name.toStdString();
        EXPECT_EQ(layers[0].remainingQuantity, 12);
        EXPECT_EQ(layers[0].costInPrimaryCurrency, c.layerCost);
        // The movement is recognised by its collection, which lies under the product's own id, so
        // movements of the earlier products do not count.
        bool movement = false;
        for (const SyncTransaction &t : queued())
            movement = movement || t.collection == u"products/"_s + *product->id + u"/inventoryMovements"_s;
        EXPECT_TRUE(movement) << "the opening movement is queued with the product";
    }
}

TEST_F(ProductControllerTest, RepositoryFailuresBecomeTheTryAgainMessage)
{
    // A product entered with stock but no sale price is refused by the repository.
    ProductController::NewProduct unpriced = form(u"بلا سعر"_s, 3, 1000);
    unpriced.pricesIqd.clear();
    EXPECT_FALSE(run(controller->addProduct(unpriced)));
    // Loading comes first here, unlike with a missing shop: the refusal comes from the repository,
    // after the controller has gone busy. Its cause is replaced by one general message.
    EXPECT_EQ(statuses, (QList<Status>{Status::Loading, Status::Error}));
    EXPECT_EQ(controller->state().message, u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_TRUE(ProductLocalRecords(*till->machine.local).getAllProducts(kShop).isEmpty());

    // An id that would name another document.
    statuses.clear();
    EXPECT_FALSE(run(controller->deleteProduct(u"../x"_s)));
    EXPECT_EQ(statuses, (QList<Status>{Status::Loading, Status::Error}));
    EXPECT_EQ(controller->state().message, u"صار خطأ — حاول مرة ثانية"_s);
}

TEST_F(ProductControllerTest, UpdateAndDelete)
{
    // Created through the repository and not the controller, so the test starts from a stored
    // product with a real id.
    const Product created = run(till->products.addProduct(kShop, sellable(u"قهوة"_s, 0)));
    Product edited = created;
    edited.id.reset();
    statuses.clear();
    EXPECT_FALSE(run(controller->updateProduct(edited)));
    // The id is checked before the controller goes busy, so there is no Loading and the message
    // names the cause.
    EXPECT_EQ(statuses, QList<Status>{Status::Error});
    EXPECT_EQ(controller->state().message, u"معرّف المنتج فارغ، لا يمكن التحديث."_s);

    edited = created;
    edited.name = u"قهوة تركية"_s;
    statuses.clear();
    EXPECT_TRUE(run(controller->updateProduct(edited)));
    EXPECT_EQ(statuses, (QList<Status>{Status::Loading, Status::Data}));
    EXPECT_EQ(ProductLocalRecords(*till->machine.local).getProduct(kShop, *created.id)->name, u"قهوة تركية"_s);

    statuses.clear();
    EXPECT_TRUE(run(controller->deleteProduct(*created.id)));
    EXPECT_EQ(statuses, (QList<Status>{Status::Loading, Status::Data}));
    // Deleting marks the record and keeps it, so it can still be fetched by its id.
    EXPECT_TRUE(ProductLocalRecords(*till->machine.local).getProduct(kShop, *created.id)->isDeleted);
}

TEST_F(ProductControllerTest, ANewShopStartsIdleAndWritesGoToIt)
{
    // Leaves an error behind on purpose, so that the change of shop has something to reset.
    ProductController::NewProduct unpriced = form(u"x"_s, 3, 1000);
    unpriced.pricesIqd.clear();
    EXPECT_FALSE(run(controller->addProduct(unpriced)));
    ASSERT_EQ(controller->state().status, Status::Error);

    // Only the first field differs from the set-up, and it is the one shopId() returns and the new
    // product is stored under.
    shop.setShopState(ShopState::of(ShopAccess{u"shop2"_s, kShop, {}}));
    EXPECT_EQ(controller->state().status, Status::Data);
    EXPECT_EQ(controller->shopId(), u"shop2"_s);
    EXPECT_TRUE(run(controller->addProduct(form(u"منتج المحل الثاني"_s, 0, 100))));
    EXPECT_EQ(ProductLocalRecords(*till->machine.local).getAllProducts(u"shop2"_s).size(), 1);
    EXPECT_TRUE(ProductLocalRecords(*till->machine.local).getAllProducts(kShop).isEmpty());
}

TEST_F(ProductControllerTest, ExportOutcomes)
{
    // Nothing to export: idle again, with the message.
    statuses.clear();
    EXPECT_EQ(run(controller->exportProductsToExcel()), u"ما في منتجات للتصدير"_s);
    EXPECT_EQ(statuses, (QList<Status>{Status::Loading, Status::Data}));
    EXPECT_EQ(files->dialogs, 0);

    run(till->products.addProduct(kShop, sellable(u"شاي"_s, 0)));
    files->answer = false;
    statuses.clear();
    EXPECT_EQ(run(controller->exportProductsToExcel()), u"ما انحفظ ملف التصدير."_s);
    // A file that was not saved ends in Data, not Error: the answer carries the message and the
    // screen state stays usable.
    EXPECT_EQ(statuses, (QList<Status>{Status::Loading, Status::Data}));

    files->answer = true;
    // 22:40 UTC is 01:40 of the next day in Iraq.
    till->machine.clock.setNow(Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(22, 40, 30), Qt::UTC)));
    EXPECT_EQ(run(controller->exportProductsToExcel()), std::nullopt);
    // Iraq is three hours ahead of UTC, so 22:40:30 on 5 March becomes 01:40:30 on the 6th. The
    // name takes both the date and the time from there and drops the seconds.
    EXPECT_EQ(files->fileName, u"قائمة_المنتجات_20260306_0140.xlsx"_s);
    EXPECT_EQ(controller->state().status, Status::Data);
}

TEST_F(ProductControllerTest, ExportReadsBackWithItsColumnsNumbersAndDates)
{
    Product full;
    full.id = u"p-full"_s;
    full.name = u"=SUM(A1:A9)"_s;  // a name from a public database stays text
    full.category = u"مشروبات"_s;
    full.brand = u"بيبسي"_s;
    // The leading zeros would be lost if the cell were written as a number.
    full.barcode = u"0012345"_s;
    full.unit = u"علبة"_s;
    full.location = u"رف 3"_s;
    full.stock = 24;
    full.lowStockThreshold = 5;
    // The wholesale price has a fraction so that one price reads back as a float while the whole
    // ones read as int.
    full.pricesIqd = {{u"retail"_s, 1000.0}, {u"vip"_s, 900.0}, {u"wholesale"_s, 812.5}};
    full.lastPurchaseCurrency = u"USD"_s;
    full.lastUnitCostInPurchaseCurrency = 0.5;
    full.costPriceInPrimaryCurrency = 750;
    full.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(23, 30, 15), Qt::UTC));
    full.updatedAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 6), QTime(8, 0), Qt::UTC));
    full.shopId = kShop;

    Product bare;
    bare.id = u"p-bare"_s;
    bare.name = u"شاي"_s;
    bare.pricesIqd = {{u"retail"_s, 2500.0}};
    bare.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    bare.updatedAt = bare.createdAt;
    bare.shopId = kShop;
    // Saved straight into the local records, which keeps the ids and dates given above. The older
    // product goes in first, so finding the newer one on top shows that the export sorts by date.
    ProductLocalRecords(*till->machine.local).saveProduct(kShop, bare);
    ProductLocalRecords(*till->machine.local).saveProduct(kShop, full);

    ASSERT_EQ(run(controller->exportProductsToExcel()), std::nullopt);
    TempDir dir;
    // Read by openpyxl, a separate library, so a mistake in the writer is not hidden by a reader
    // that shares it.
    const QJsonObject book = readWithOpenpyxl(files->bytes, dir);
    ASSERT_FALSE(book.isEmpty());
    EXPECT_EQ(book[u"sheets"_s].toArray(), QJsonArray({u"المنتجات"_s}));
    const QStringList headers{
        u"معرّف المنتج"_s, u"اسم المنتج"_s, u"الفئة"_s, u"العلامة التجارية"_s, u"الباركود"_s, u"الوحدة"_s,
        u"الموقع"_s, u"المخزون"_s, u"حد التنبيه"_s, u"سعر التجزئة (د.ع)"_s, u"سعر مميز (د.ع)"_s,
        u"سعر الجملة (د.ع)"_s, u"آخر عملة شراء"_s, u"آخر كلفة وحدة (عملة الشراء)"_s,
        u"متوسط التكلفة (العملة الأساسية)"_s, u"تاريخ الإنشاء"_s, u"تاريخ التحديث"_s,
    };
    // Rows and columns count from 1 in the workbook, while the list counts from 0. The empty cell
    // at 18 shows that no further column was added.
    for (int c = 1; c <= 17; ++c)
        EXPECT_EQ(xlsxCell(book, 1, c)[u"value"_s].toString(), headers.at(c - 1)) << c;
    EXPECT_TRUE(xlsxCell(book, 1, 18)[u"value"_s].isNull());

    // Newest first. A cell is text ("str"), a number ("int" or "float"), a date, or empty.
    struct Expected {
        int column;
        const char *type;
        QJsonValue value;
    };
    // The dates stay in UTC: 23:30:15 on 5 March is not moved to the next day, unlike the time in
    // the file name.
    const QList<Expected> fullRow{
        {1, "str", u"p-full"_s}, {2, "str", u"=SUM(A1:A9)"_s}, {3, "str", u"مشروبات"_s}, {4, "str", u"بيبسي"_s},
        {5, "str", u"0012345"_s}, {6, "str", u"علبة"_s}, {7, "str", u"رف 3"_s}, {8, "int", 24}, {9, "int", 5},
        {10, "int", 1000}, {11, "int", 900}, {12, "float", 812.5}, {13, "str", u"USD"_s}, {14, "float", 0.5},
        {15, "int", 750}, {16, "datetime", u"2026-03-05T23:30:15"_s}, {17, "datetime", u"2026-03-06T08:00:00"_s},
    };
    // A missing special or wholesale price takes the retail price, so 2500 appears three times.
    // Missing texts become "-", and missing amounts become 0 so that the columns stay numeric.
    const QList<Expected> bareRow{
        {1, "str", u"p-bare"_s}, {2, "str", u"شاي"_s}, {3, "str", u"-"_s}, {4, "str", u"-"_s},
        {5, "str", u"-"_s}, {6, "str", u"-"_s}, {7, "str", u"-"_s}, {8, "int", 0}, {9, "int", 0},
        {10, "int", 2500}, {11, "int", 2500}, {12, "int", 2500}, {13, "str", u"-"_s}, {14, "int", 0},
        {15, "int", 0}, {16, "datetime", u"2025-01-02T03:04:05"_s}, {17, "datetime", u"2025-01-02T03:04:05"_s},
    };
    for (const auto &[row, expected] : {std::pair{2, fullRow}, std::pair{3, bareRow}}) {
        for (const Expected &e : expected) {
            const QJsonObject got = xlsxCell(book, row, e.column);
            // JSON has a single number type, so the type of the cell is compared separately to
            // tell int from float.
            EXPECT_EQ(got[u"type"_s].toString(), QString::fromLatin1(e.type)) << row << ":" << e.column;
            EXPECT_EQ(got[u"value"_s], e.value) << row << ":" << e.column;
        }
    }
    // openpyxl marks a string cell with "s" and a formula with "f", so the name that starts with
    // "=" is shown to be plain text.
    EXPECT_EQ(xlsxCell(book, 2, 2)[u"dataType"_s].toString(), u"s"_s) << "never a formula";

    // "-" stands for a missing value only: an empty text stays empty.
    Product emptyTexts = bare;
    emptyTexts.category = u""_s;
    emptyTexts.brand = u""_s;
    const QVariantList row = ProductController::exportRow(emptyTexts);
    // The row counts from 0, so these are columns 3 and 4 of the sheet. The barcode at 4 was never
    // set and still gets its "-".
    EXPECT_EQ(row.at(2), QVariant(u""_s));
    EXPECT_EQ(row.at(3), QVariant(u""_s));
    EXPECT_EQ(row.at(4), QVariant(u"-"_s));
}

} // namespace
} // namespace norvale::test
