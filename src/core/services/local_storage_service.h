#pragma once

#include "core/base/clock.h"
#include "core/services/box_watch.h"
#include "core/services/client_local_storage.h"
#include "core/services/inventory_count_local_storage.h"
#include "core/services/local_records.h"
#include "core/services/local_store_error.h"
#include "core/services/product_local_storage.h"
#include "core/services/record_rules.h"
#include "core/services/sales_local_storage.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

namespace norvale {

// The one owner of the shop application's local data: every record of every shop lives in named
// boxes of one encrypted box store, under a key kept in the secure key store.
//
// `initialize` opens the store (callers that come while it runs share the same attempt; a failed
// attempt is forgotten, so the next call starts afresh). Record operations are synchronous, like
// every local-store call, and throw LocalStoreError (NotInitialized) before the store is open: the
// start sequence opens it before the first screen exists.
class LocalStorageService : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString directory;  // the box store's folder
        std::shared_ptr<SecureKeyStore> keyStore;
        Clock *clock = &Clock::system();
    };

    static constexpr const char16_t *kKeyEntry = u"hive_aes_key";

    // <application data folder>/hive
    static QString defaultDirectory();
    // The 33 boxes opened at start, in order.
    static const QStringList &startBoxes();
    // The boxes clearAllShopData empties, in order.
    static const QStringList &clearedBoxes();

    explicit LocalStorageService(Options options, QObject *parent = nullptr);
    ~LocalStorageService() override;

    // ---- opening ----
    QCoro::Task<void> initialize();
    bool isInitialized() const { return m_initialized; }
    // Whether this run has a cipher (false only when no key could be stored).
    bool isEncrypted() const { return m_cipherKey.has_value(); }
    // The open store, for the components that reach boxes by name (ownership check, backup).
    // Null before initialisation.
    BoxStore *store() const { return m_store.get(); }
    // The named box, reopened under its own name when it was closed (opened on first use when it is
    // none of the start boxes). Throws LocalStoreError (NotInitialized) before the store is open.
    std::shared_ptr<Box> box(const QString &boxName);
    // Stored entries that did not open and were moved aside (this run or earlier) instead of
    // costing their box; BoxStore::setAsideEntries holds them for inspection. 0 before opening.
    int setAsideEntryCount() const;
    ProductLocalStorage *productStorage() const { return m_products.get(); }
    SalesLocalStorage *salesStorage() const { return m_sales.get(); }
    ClientLocalStorage *clientStorage() const { return m_clients.get(); }
    InventoryCountLocalStorage *inventoryCountStorage() const { return m_inventoryCounts.get(); }

    // Emits `changed` for every later write or deletion of the named box, once the store is
    // open; a box of that name is created (encrypted) when none exists. Ends quietly with
    // `finished` when the store or the box can't be opened.
    std::unique_ptr<BoxWatch> watchBox(const QString &boxName);

    // ---- change notices (never fail) ----
    void notifyChange(const QString &collectionPath, const QString &shopId);
    void notifyProductsChanged(const QString &shopId);
    void notifyPurchaseOrdersChanged(const QString &shopId);
    void notifySuppliersChanged(const QString &shopId);

    // ---- clearing ----
    // Empties every box of clearedBoxes() for all shops and answers how many it emptied: 31 when
    // all succeed. The sync queue is not among them: records of a shop that have not reached the
    // cloud stay queued, and the sync engine sends only the signed-in shop's records. The boxes
    // named in `keep` are left as they are.
    QCoro::Task<int> clearAllShopData(QSet<QString> keep = {});
    QCoro::Task<void> clearAuthData();

    // ---- products ----
    void saveProduct(const QString &shopId, const ProductForm::Record &product);
    void saveProductsBatch(const QString &shopId, const QList<ProductForm::Record> &products);
    std::optional<ProductForm::Record> getProduct(const QString &shopId, const QString &productId);
    QList<ProductForm::Record> getAllProducts(const QString &shopId);
    void deleteProduct(const QString &shopId, const QString &productId);

    // ---- sales ----
    void saveSale(const QString &shopId, const SaleForm::Record &sale);
    std::optional<SaleForm::Record> getSale(const QString &shopId, const QString &saleId);
    QList<SaleForm::Record> getAllSales(const QString &shopId);
    void deleteSale(const QString &shopId, const QString &saleId);

    // ---- clients ----
    // Keeps the stored `openingBalanceDetails` and `createdAt` when the new client lacks them
    // (no details, the zero timestamp). A client without an id is a FormatError; a failed write
    // reaches the caller. Reads answer none for an entry that is no client, listings leave it out.
    void saveClient(const QString &shopId, const ClientForm::Record &client);
    std::optional<ClientForm::Record> getClient(const QString &shopId, const QString &clientId);
    QList<ClientForm::Record> getAllClients(const QString &shopId);
    void deleteClient(const QString &shopId, const QString &clientId);

    // ---- product variants and composite products (plain maps) ----
    void saveProductVariant(const QString &shopId, const QString &variantId, const QVariantMap &variant);
    QList<QVariantMap> getProductVariants(const QString &shopId, const QString &productId);
    void deleteProductVariant(const QString &shopId, const QString &variantId);
    void saveCompositeProduct(const QString &shopId, const QString &compositeId, const QVariantMap &composite);
    std::optional<QVariantMap> getCompositeProduct(const QString &shopId, const QString &compositeId);
    QList<QVariantMap> getAllCompositeProducts(const QString &shopId);
    void deleteCompositeProduct(const QString &shopId, const QString &compositeId);

    // ---- cost layers ----
    void saveCostLayer(const QString &shopId, const CostLayerForm::Record &layer);
    std::optional<CostLayerForm::Record> getCostLayer(const QString &shopId, const QString &layerId);
    QList<CostLayerForm::Record> getAllCostLayers(const QString &shopId);
    QList<CostLayerForm::Record> getCostLayersByPurchaseOrder(const QString &shopId, const QString &purchaseOrderId);
    void deleteCostLayer(const QString &shopId, const QString &productId, const QString &layerId);
    void saveConsumedCostLayer(const QString &shopId, const ConsumedCostLayerForm::Record &layer);
    QList<ConsumedCostLayerForm::Record> getAllConsumedCostLayers(const QString &shopId);
    void deleteConsumedCostLayer(const QString &shopId, const QString &layerId);

    // ---- stock movements ----
    void saveInventoryMovement(const QString &shopId, const InventoryMovementForm::Record &movement);
    QList<InventoryMovementForm::Record> getAllInventoryMovements(const QString &shopId);
    QList<InventoryMovementForm::Record> getInventoryMovementsByPurchaseOrder(const QString &shopId,
                                                                              const QString &purchaseOrderId);
    void deleteInventoryMovement(const QString &shopId, const QString &movementId);

    // ---- stock counts ----
    // A failed save reaches the caller: a count's entries exist nowhere else until they are sent.
    void saveInventoryCount(const InventoryCountSessionForm::Record &session);
    std::optional<InventoryCountSessionForm::Record> getInventoryCount(const QString &shopId, const QString &sessionId);
    QList<InventoryCountSessionForm::Record> getAllInventoryCounts(const QString &shopId);
    void deleteInventoryCount(const QString &shopId, const QString &sessionId);

    // ---- catalogue ----
    void saveBrand(const QString &shopId, const BrandForm::Record &brand);
    // The same save raising its failure, for writers that must report it.
    void storeBrand(const QString &shopId, const BrandForm::Record &brand);
    std::optional<BrandForm::Record> getBrand(const QString &shopId, const QString &brandId);
    // Active brands only, by name in character-code order.
    QList<BrandForm::Record> getAllBrands(const QString &shopId);
    void saveCategory(const QString &shopId, const CategoryForm::Record &category);
    QList<CategoryForm::Record> getAllCategories(const QString &shopId);
    void saveDiscount(const QString &shopId, const DiscountForm::Record &discount);
    // In key order; an entry that is no discount is left out (logged).
    QList<DiscountForm::Record> getAllDiscounts(const QString &shopId);

    // ---- purchasing ----
    void saveSupplier(const QString &shopId, const SupplierForm::Record &supplier);
    std::optional<SupplierForm::Record> getSupplier(const QString &shopId, const QString &supplierId);
    QList<SupplierForm::Record> getAllSuppliers(const QString &shopId);
    void deleteSupplier(const QString &shopId, const QString &supplierId);
    void savePurchaseOrder(const QString &shopId, const PurchaseOrderForm::Record &order);
    std::optional<PurchaseOrderForm::Record> getPurchaseOrder(const QString &shopId, const QString &orderId);
    QList<PurchaseOrderForm::Record> getAllPurchaseOrders(const QString &shopId);

    // ---- employees ----
    void saveEmployee(const QString &shopId, const EmployeeForm::Record &employee);
    std::optional<EmployeeForm::Record> getEmployee(const QString &shopId, const QString &employeeId);
    QList<EmployeeForm::Record> getAllEmployees(const QString &shopId);
    void deleteEmployee(const QString &shopId, const QString &employeeId);
    // The same two writes raising their failure, for callers that must report it.
    void storeEmployee(const QString &shopId, const EmployeeForm::Record &employee);
    void removeEmployee(const QString &shopId, const QString &employeeId);

    // ---- returns, installments, serial numbers, expenses, owner transactions ----
    // The key's record id is the map's own "id".
    void saveReturn(const QString &shopId, const QVariantMap &returnRecord);
    QList<QVariantMap> getAllReturns(const QString &shopId);
    void saveInstallmentPlan(const QString &shopId, const QString &planId, const QVariantMap &plan);
    std::optional<QVariantMap> getInstallmentPlan(const QString &shopId, const QString &planId);
    // An entry that can't be decoded is left out (logged); the entries after it are listed.
    QList<QVariantMap> getAllInstallmentPlans(const QString &shopId);
    void saveInstallmentPayment(const QString &shopId, const QString &paymentId, const QVariantMap &payment);
    QList<QVariantMap> getAllInstallmentPayments(const QString &shopId);
    void saveSerialNumber(const QString &shopId, const QString &serialId, const QVariantMap &serial);
    std::optional<QVariantMap> getSerialNumberById(const QString &shopId, const QString &serialId);
    QList<QVariantMap> getAllSerialNumbers(const QString &shopId);
    void saveExpense(const QString &shopId, const ExpenseRecord &expense);
    QList<ExpenseRecord> getAllExpenses(const QString &shopId);
    void saveOwnerTransaction(const QString &shopId, const OwnerTransaction &transaction);
    QList<OwnerTransaction> getAllOwnerTransactions(const QString &shopId);

    // ---- cash drawer ----
    // An open session is also kept under the pointer <shop id>_current_session; closing the
    // session the pointer names removes the pointer.
    void saveCashDrawerSession(const CashDrawerSessionForm::Record &session);
    std::optional<CashDrawerSessionForm::Record> getCurrentOpenSession(const QString &shopId);
    std::optional<CashDrawerSessionForm::Record> getCashDrawerSession(const QString &shopId, const QString &sessionId);
    QList<CashDrawerSessionForm::Record> getAllCashDrawerSessions(const QString &shopId);
    void clearCurrentOpenSession(const QString &shopId);
    // Newest first.
    QList<CashMovementForm::Record> getAllCashMovements(const QString &shopId);
    QList<CashMovementForm::Record> getSessionCashMovements(const QString &shopId, const QString &sessionId);

    // ---- shop, exchange rate ----
    void saveExchangeRate(const QString &shopId, const QVariantMap &rate);
    std::optional<QVariantMap> getExchangeRate(const QString &shopId);
    // `key` is the shop id, or the owner's user id for the owner's cross reference (with `_shopId`).
    void saveShop(const QString &key, const QVariantMap &shop);
    std::optional<QVariantMap> getShop(const QString &key);

    // ---- online orders ----
    OnlineOrderForm::Record saveOnlineOrder(const OnlineOrderForm::Record &order);
    std::optional<OnlineOrderForm::Record> getOnlineOrder(const QString &shopId, const QString &orderId);
    // Newest first.
    QList<OnlineOrderForm::Record> getAllOnlineOrders(const QString &shopId);
    // An order placed while offline exists nowhere else, so a failed save reaches the caller.
    void savePendingOnlineOrder(const QString &key, const QVariantMap &order);
    QMap<QString, QVariantMap> getPendingOnlineOrders();
    bool isPendingOnlineOrder(const QString &key);
    void removePendingOnlineOrder(const QString &key);

    // ---- report caches, audit entries ----
    void saveCustomerReport(const QString &shopId, const QString &reportId, const QVariantMap &report);
    std::optional<QVariantMap> getCustomerReport(const QString &shopId, const QString &reportId);
    void saveSupplierReport(const QString &shopId, const QString &reportId, const QVariantMap &report);
    std::optional<QVariantMap> getSupplierReport(const QString &shopId, const QString &reportId);
    // The key's record id is the entry's own "id". Throws when the entry can't be stored.
    QCoro::Task<void> saveAuditEntry(QString shopId, QVariantMap entry);

Q_SIGNALS:
    void productsChanged(const QString &shopId);
    void purchaseOrdersChanged(const QString &shopId);
    void suppliersChanged(const QString &shopId);
    // An initialisation attempt ended (either way); waiters of that attempt look at its result.
    void initializationSettled();

private:
    struct Attempt {
        bool done = false;
        std::exception_ptr error;
    };

    QCoro::Task<void> _ensureInitialized();
    QCoro::Task<void> runAttempt(std::shared_ptr<Attempt> attempt);
    QCoro::Task<void> _initializeAsync();
    QCoro::Task<void> _initHiveEncryption();
    QCoro::Task<std::shared_ptr<Box>> _safeOpenBox(QString boxName);
    std::shared_ptr<Box> _openBoxWithCipher(const QString &boxName);
    std::shared_ptr<Box> _migratePlainBox(const QString &boxName);
    void finishInterruptedMigration(const QString &boxName);
    std::shared_ptr<Box> _ensureBoxOpen(std::shared_ptr<Box> &handle, const QString &boxName);
    static bool _shouldCompact(int entryCount, int deletedCount);
    BoxOptions cipherOptions() const;
    QCoro::Task<void> attachWatch(QPointer<BoxWatch> watch, QString boxName);

    // Record operations.
    void requireReady() const;
    std::shared_ptr<Box> boxFor(QStringView boxName, records::Access access);
    void sendNotice(records::Notice notice, const QString &shopId);
    template<typename Record>
    void saveWith(const records::SaveRule<Record> &rule, const QString &shopId, const QString &id, const Record &record);
    void deleteWith(const records::DeleteRule &rule, const QString &shopId, const QString &id);
    template<typename Record>
    std::optional<Record> getWith(const records::GetRule<Record> &rule, const QString &shopId, const QString &id);
    template<typename Record>
    QList<Record> listWith(const records::ListRule<Record> &rule, const QString &shopId, const QString &argument = {});

    QString m_directory;
    std::shared_ptr<SecureKeyStore> m_keyStore;
    Clock *m_clock;

    bool m_initialized = false;  // set by initialize
    bool m_ready = false;        // the last attempt succeeded
    std::shared_ptr<Attempt> m_attempt;
    std::optional<QByteArray> m_cipherKey;
    std::unique_ptr<BoxStore> m_store;
    QHash<QString, std::shared_ptr<Box>> m_handles;
    std::unique_ptr<ProductLocalStorage> m_products;
    std::unique_ptr<SalesLocalStorage> m_sales;
    std::unique_ptr<ClientLocalStorage> m_clients;
    std::unique_ptr<InventoryCountLocalStorage> m_inventoryCounts;
};

} // namespace norvale
