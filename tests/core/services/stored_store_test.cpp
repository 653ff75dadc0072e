// The store a released version wrote must read the same after any change of the code that reads
// it: stored_store/ holds such a store (every record kind, written by stored_store_writer), and the
// records read from it, and the bytes the same records are written as today, must be those.

#include "local_store_fixture.h"
#include "stored_store_records.h"
#include "features/brands/data/brand_local_records.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/categories/data/category_local_records.h"
#include "features/clients/data/client_local_records.h"
#include "features/discounts/data/discount_local_records.h"
#include "features/employees/data/employee_local_records.h"
#include "features/expenses/data/expense_local_records.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/deposits/data/owner_transaction_local_records.h"
#include "features/products/data/product_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <QDir>
#include <QFile>
#include <QMap>

namespace norvale::test {
namespace {

using namespace stored_store;

// The committed store travels inside the test as a resource, so the test finds it wherever it runs.
QString committedStore()
{
    // The ":/" prefix names Qt's resource tree, which QDir can list and QFile can copy from but
    // not write to; that is why openCommittedStore() copies the files out before a service opens
    // them.
    return QStringLiteral(":/stored_store");
}

// Box name -> key -> the entry's stored bytes.
using StoredBytes = QMap<QString, QMap<QString, QByteArray>>;

// Takes a snapshot of the store's entries as bytes. A box gets a key in the result only when its
// first entry is inserted, so an empty box leaves no trace, and the size of the result counts the
// boxes that hold something.
StoredBytes storedBytesOf(LocalStorageService &store)
{
    StoredBytes bytes;
    QStringList boxes = LocalStorageService::startBoxes();
    // These two are read besides the boxes startBoxes() names. A box in neither list would be
    // missing from both snapshots alike, so comparing them could not reveal it.
    boxes.append({QStringLiteral("pending_online_orders"), QStringLiteral("audit_entries")});
    for (const QString &name : boxes) {
        const std::shared_ptr<Box> box = store.box(name);
        // The entry's stored bytes are used as they are when the box hands them over. A null array
        // means there are none, so the value is encoded with the box's own codec; an empty array
        // that is not null still counts as stored bytes.
        box->forEachStored([&](const QString &key, const QVariant &value, const QByteArray &encoded) {
            bytes[name].insert(key, encoded.isNull() ? box->codec().encode(value) : encoded);
        });
    }
    return bytes;
}

// Seeds the key but opens no service in SetUp(), because the committed files must lie in the
// folder before the service starts. Each test calls openCommittedStore() itself.
class StoredStoreTest : public LocalStoreFixture {
protected:
    // The committed files are sealed under this key, so it has to be in the key store before a
    // service opens them.
    void SetUp() override { m_keys->values().insert(QString::fromUtf16(LocalStorageService::kKeyEntry), keyText()); }

    // The committed store, copied where the fixture's service opens it.
    LocalStorageService &openCommittedStore()
    {
        const QDir from(committedStore());
        const QStringList files = from.entryList(QDir::Files);
        // A fatal ASSERT can't be used in a function that returns a value, so a missing store is
        // recorded as a failure here and the test runs on.
        EXPECT_FALSE(files.isEmpty()) << "no store under " << committedStore().toStdString();
        // QFile::copy() creates no folders, and it returns false when the target already exists.
        QDir().mkpath(directory());
        for (const QString &file : files) {
            const QString to = QDir(directory()).filePath(file);
            EXPECT_TRUE(QFile::copy(from.filePath(file), to)) << file.toStdString();
            // A resource copies read-only; the store opens its file for writing.
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        }
        return openService();
    }

    // GoogleTest builds a new fixture object for each test, so every test starts from its own
    // records. They are const: a test that needs an adjusted expectation changes a copy.
    const Records m_records = everyRecord();
};

// Compares what the readers return with the records the store was written from. Where reading
// changes a record, the expected value is changed the same way first: the sale goes through its
// stored form, closed sessions are settled, and a listed serial number gets its id.
TEST_F(StoredStoreTest, EveryRecordOfTheCommittedStoreReadsAsItWasWritten)
{
    LocalStorageService &store = openCommittedStore();
    const Records &r = m_records;
    ASSERT_TRUE(store.isEncrypted());

    EXPECT_EQ(ProductLocalRecords(store).getAllProducts(kShop), r.products);
    EXPECT_EQ(ProductLocalRecords(store).getProduct(kShop, QStringLiteral("p2")), r.products[1]);

    // A sale's lines read back with the fields a stored line carries filled in: the sale is the one
    // its stored form reads as.
    const QVariantMap saleRead = Sale::fromMap(r.sales[0].toMap()).toMap();
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(SaleLocalRecords(store).getAllSales(kShop).size(), 1);
    EXPECT_EQ(SaleLocalRecords(store).getAllSales(kShop)[0].toMap(), saleRead);
    ASSERT_TRUE(SaleLocalRecords(store).getSale(kShop, QStringLiteral("s1")));
    EXPECT_EQ(SaleLocalRecords(store).getSale(kShop, QStringLiteral("s1"))->toMap(), saleRead);
    // The id is checked by itself, so the match does not rest on toMap() carrying it.
    EXPECT_EQ(SaleLocalRecords(store).getSale(kShop, QStringLiteral("s1"))->id, r.sales[0].id);
    EXPECT_EQ(SaleLocalRecords(store).getSale(kShop, QStringLiteral("s1"))->items.size(), 1);
    // Both sides of the comparisons with saleRead pass through Sale's own conversions, so a change
    // there could alter both alike. The line count and this total are fixed numbers that such a
    // change can't move.
    EXPECT_EQ(SaleLocalRecords(store).getSale(kShop, QStringLiteral("s1"))->totalInPrimaryCurrency, 3000);

    EXPECT_EQ(ClientLocalRecords(store).getAllClients(kShop), r.clients);
    // A single read gives an optional; compared with a plain record, an empty one is unequal, so a
    // lost record fails here without being dereferenced.
    EXPECT_EQ(ClientLocalRecords(store).getClient(kShop, QStringLiteral("c1")), r.clients[0]);

    EXPECT_EQ(InventoryLocalRecords(store).getAllCostLayers(kShop), r.costLayers);
    EXPECT_EQ(InventoryLocalRecords(store).getCostLayer(kShop, QStringLiteral("l1")), r.costLayers[0]);
    EXPECT_EQ(InventoryLocalRecords(store).getCostLayersByPurchaseOrder(kShop, QStringLiteral("po1")), r.costLayers);
    EXPECT_EQ(InventoryLocalRecords(store).getAllConsumedCostLayers(kShop), r.consumedLayers);

    const QList<InventoryMovement> movements = InventoryLocalRecords(store).getAllInventoryMovements(kShop);
    ASSERT_EQ(movements.size(), r.movements.size());
    for (qsizetype i = 0; i < movements.size(); ++i) {
        EXPECT_EQ(movements[i].id, r.movements[i].id);
        EXPECT_EQ(movements[i].toFirestore(), r.movements[i].toFirestore());
    }
    const QList<InventoryMovement> ofOrder = InventoryLocalRecords(store).getInventoryMovementsByPurchaseOrder(kShop, QStringLiteral("po1"));
    ASSERT_EQ(ofOrder.size(), 1);
    EXPECT_EQ(ofOrder[0].id, r.movements[0].id);

    EXPECT_EQ(InventoryLocalRecords(store).getAllInventoryCounts(kShop), r.counts);
    EXPECT_EQ(InventoryLocalRecords(store).getInventoryCount(kShop, QStringLiteral("ic1")), r.counts[0]);

    EXPECT_EQ(BrandLocalRecords(store).getAllBrands(kShop), r.brands);
    EXPECT_EQ(BrandLocalRecords(store).getBrand(kShop, QStringLiteral("b1")), r.brands[0]);
    EXPECT_EQ(CategoryLocalRecords(store).getAllCategories(kShop), r.categories);
    EXPECT_EQ(DiscountLocalRecords(store).getAllDiscounts(kShop), r.discounts);
    EXPECT_EQ(EmployeeLocalRecords(store).getAllEmployees(kShop), r.employees);
    EXPECT_EQ(EmployeeLocalRecords(store).getEmployee(kShop, QStringLiteral("u1")), r.employees[0]);
    EXPECT_EQ(ExpenseLocalRecords(store).getAllExpenses(kShop), r.expenses);
    EXPECT_EQ(OwnerTransactionLocalRecords(store).getAllOwnerTransactions(kShop), r.ownerTransactions);

    // A closed session reads with the expected cash and difference its totals give, whatever its
    // close stored; the bytes stay as they were written.
    QList<CashDrawerSession> sessions = r.sessions;
    for (CashDrawerSession &session : sessions) {
        if (!session.isOpen())
            session.settleClosingFigures();
    }
    EXPECT_EQ(CashDrawerLocalRecords(store).getAllCashDrawerSessions(kShop), sessions);
    EXPECT_EQ(CashDrawerLocalRecords(store).getCurrentOpenSession(kShop), sessions[1]);
    EXPECT_EQ(CashDrawerLocalRecords(store).getCashDrawerSession(kShop, QStringLiteral("cs0")), sessions[0]);

    // Newest first.
    const QList<CashMovement> cash = CashDrawerLocalRecords(store).getAllCashMovements(kShop);
    ASSERT_EQ(cash.size(), 2);
    // The records hold the two movements in the opposite order, so the indexes cross: 0 against 1,
    // then 1 against 0.
    EXPECT_EQ(cash[0].id, r.cashMovements[1].id);
    EXPECT_EQ(cash[0].toMap(), r.cashMovements[1].toMap());
    EXPECT_EQ(cash[1].id, r.cashMovements[0].id);
    EXPECT_EQ(cash[1].toMap(), r.cashMovements[0].toMap());
    EXPECT_EQ(CashDrawerLocalRecords(store).getSessionCashMovements(kShop, QStringLiteral("cs1")).size(), 2);

    EXPECT_EQ(store.getAllSuppliers(kShop), r.suppliers);
    EXPECT_EQ(store.getSupplier(kShop, QStringLiteral("sup1")), r.suppliers[0]);
    EXPECT_EQ(store.getAllPurchaseOrders(kShop), r.purchaseOrders);
    EXPECT_EQ(store.getPurchaseOrder(kShop, QStringLiteral("po1")), r.purchaseOrders[0]);
    EXPECT_EQ(store.getAllOnlineOrders(kShop), r.onlineOrders);
    EXPECT_EQ(store.getOnlineOrder(kShop, QStringLiteral("oo1")), r.onlineOrders[0]);
    EXPECT_EQ(store.getAllReturns(kShop), r.returns);
    EXPECT_EQ(store.getInstallmentPlan(kShop, QStringLiteral("ip1")), r.plans[0].second);
    EXPECT_EQ(store.getAllInstallmentPlans(kShop), QList<QVariantMap>{r.plans[0].second});
    EXPECT_EQ(store.getAllInstallmentPayments(kShop), QList<QVariantMap>{r.payments[0].second});
    EXPECT_EQ(store.getSerialNumberById(kShop, QStringLiteral("sn1")), r.serials[0].second);
    QVariantMap listedSerial = r.serials[0].second;
    listedSerial.insert(QStringLiteral("id"), QStringLiteral("sn1"));  // a listing names the entry by its key
    EXPECT_EQ(store.getAllSerialNumbers(kShop), QList<QVariantMap>{listedSerial});
    EXPECT_EQ(store.getProductVariants(kShop, QStringLiteral("p2")), QList<QVariantMap>{r.variants[0].second});
    EXPECT_EQ(store.getCompositeProduct(kShop, QStringLiteral("k1")), r.composites[0].second);
    EXPECT_EQ(store.getAllCompositeProducts(kShop), QList<QVariantMap>{r.composites[0].second});
    EXPECT_EQ(store.getCustomerReport(kShop, QStringLiteral("cr1")), r.customerReports[0].second);
    EXPECT_EQ(store.getSupplierReport(kShop, QStringLiteral("sr1")), r.supplierReports[0].second);
    EXPECT_EQ(store.getShop(kShop), r.shop);
    EXPECT_EQ(store.getExchangeRate(kShop), r.exchangeRate);
    // The pending orders are read without a shop, as a map from the entry's key to the order, so
    // the expected value needs both parts of the pair.
    const QMap<QString, QVariantMap> pending{{r.pendingOrder.first, r.pendingOrder.second}};
    EXPECT_EQ(store.getPendingOnlineOrders(), pending);
    // Read straight from the box, so the full key is spelled out: shop id, underscore, entry id.
    EXPECT_EQ(store.box(QStringLiteral("audit_entries"))->get(kShop + QStringLiteral("_a1")).toMap(), auditEntry());
}

TEST_F(StoredStoreTest, TheRecordsWrittenAgainAreTheCommittedStoresBytes)
{
    const StoredBytes committed = storedBytesOf(openCommittedStore());
    closeService();

    // Declared before the service, so it is destroyed after it: the store is gone before its
    // folder is.
    TempDir other;
    auto fresh = std::make_unique<LocalStorageService>(
        LocalStorageService::Options{other.filePath(QStringLiteral("hive")), m_keys, &m_clock});
    runAdvancing(fresh->initialize(), m_clock);
    // The same two steps in the same order as the writer's main(): the records, then the audit
    // entry.
    writeEveryRecord(*fresh, m_records);
    waitFor(fresh->saveAuditEntry(kShop, auditEntry()));
    const StoredBytes written = storedBytesOf(*fresh);

    // The loop below walks the committed boxes only, so this line is what reports a box that is
    // written today but absent from the committed store.
    EXPECT_EQ(written.keys(), committed.keys());
    for (auto box = committed.cbegin(); box != committed.cend(); ++box) {
        // A missing box gives an empty map here, so it shows up as differing keys and differing
        // bytes, not as a crash.
        const QMap<QString, QByteArray> now = written.value(box.key());
        EXPECT_EQ(now.keys(), box.value().keys()) << box.key().toStdString();
        for (auto entry = box.value().cbegin(); entry != box.value().cend(); ++entry)
            EXPECT_EQ(now.value(entry.key()), entry.value()) << box.key().toStdString() << " " << entry.key().toStdString();
    }
    // Nothing is left out of the comparison: every kind wrote its box.
    EXPECT_EQ(committed.size(), 30);
}

} // namespace
} // namespace norvale::test
