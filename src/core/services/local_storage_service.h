#pragma once

#include "core/base/clock.h"
#include "core/services/box_watch.h"
#include "core/services/local_records.h"
#include "core/services/local_store_attachment.h"
#include "core/services/local_store_error.h"
#include "core/services/record_rules.h"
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
#include <mutex>
#include <optional>
#include <typeindex>
#include <unordered_map>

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
    // Closes the named box and lets go of this store's handle on it, so its mirror is freed now
    // (once no reader holds it) rather than when the box is next opened; box() reads it from disk
    // again then.
    void closeBox(const QString &boxName);
    // Stored entries that did not open and were moved aside (this run or earlier) instead of
    // costing their box; BoxStore::setAsideEntries holds them for inspection. 0 before opening.
    int setAsideEntryCount() const;

    // ---- generic record operations ----
    // Each feature's data layer holds the typed operations of its own records (save, get, list,
    // delete), each one use of these with a rule of records:: saying which box, how the key is
    // built, how the record is converted, which entries a listing selects and in what order, and
    // what an error does (raised, logged and dropped, none, empty or partial). All of them throw
    // LocalStoreError (NotInitialized) before the store is open.
    template<typename Record>
    void saveWith(const records::SaveRule<Record> &rule, const QString &shopId, const QString &id, const Record &record);
    void deleteWith(const records::DeleteRule &rule, const QString &shopId, const QString &id);
    template<typename Record>
    std::optional<Record> getWith(const records::GetRule<Record> &rule, const QString &shopId, const QString &id);
    template<typename Record>
    QList<Record> listWith(const records::ListRule<Record> &rule, const QString &shopId, const QString &argument = {});
    // Throws LocalStoreError (NotInitialized) unless the store is open.
    void requireReady() const;
    // The named box as the access says: through the service's handle, reopened when it was closed,
    // or the handle as it stands. Unlike box(), it does not check that the store is open.
    std::shared_ptr<Box> boxFor(QStringView boxName, records::Access access);
    // The state a feature keeps beside its records for as long as this store lives (a typed
    // store's indexes and listings): made by `make` (returning std::unique_ptr<T>) at its first
    // use, one of each type, dropped before the boxes close. Safe to ask from several threads.
    template<typename T, typename Make>
    T &attachment(Make make);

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
    // Empties every box of clearedBoxes() for all shops and answers how many it emptied: 35 when
    // all succeed. The sync queue is not among them: records of a shop that have not reached the
    // cloud stay queued, and the sync engine sends only the signed-in shop's records. The boxes
    // named in `keep` are left as they are.
    QCoro::Task<int> clearAllShopData(QSet<QString> keep = {});
    QCoro::Task<void> clearAuthData();

    // ---- product variants and composite products (plain maps) ----
    void saveProductVariant(const QString &shopId, const QString &variantId, const QVariantMap &variant);
    QList<QVariantMap> getProductVariants(const QString &shopId, const QString &productId);
    void deleteProductVariant(const QString &shopId, const QString &variantId);
    void saveCompositeProduct(const QString &shopId, const QString &compositeId, const QVariantMap &composite);
    std::optional<QVariantMap> getCompositeProduct(const QString &shopId, const QString &compositeId);
    QList<QVariantMap> getAllCompositeProducts(const QString &shopId);
    void deleteCompositeProduct(const QString &shopId, const QString &compositeId);

    // ---- purchasing ----
    void saveSupplier(const QString &shopId, const SupplierForm::Record &supplier);
    std::optional<SupplierForm::Record> getSupplier(const QString &shopId, const QString &supplierId);
    QList<SupplierForm::Record> getAllSuppliers(const QString &shopId);
    void deleteSupplier(const QString &shopId, const QString &supplierId);
    void savePurchaseOrder(const QString &shopId, const PurchaseOrderForm::Record &order);
    std::optional<PurchaseOrderForm::Record> getPurchaseOrder(const QString &shopId, const QString &orderId);
    QList<PurchaseOrderForm::Record> getAllPurchaseOrders(const QString &shopId);

    // ---- returns, installments, serial numbers ----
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
    // The bookings of an order's move (its stock, its cash, its points) noted before the move's
    // transaction and removed in the write group that commits them, so one a crash or a lost answer
    // left undone is finished later. Every failure, a failed read included, reaches the caller.
    // Like the sync queue, the box is not among clearedBoxes(): a booking not made yet stays.
    void savePendingOrderBooking(const QString &key, const QVariantMap &booking);
    QMap<QString, QVariantMap> getPendingOrderBookings();
    void removePendingOrderBooking(const QString &key);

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

    void sendNotice(records::Notice notice, const QString &shopId);

    QString m_directory;
    std::shared_ptr<SecureKeyStore> m_keyStore;
    Clock *m_clock;

    bool m_initialized = false;  // set by initialize
    bool m_ready = false;        // the last attempt succeeded
    std::shared_ptr<Attempt> m_attempt;
    std::optional<QByteArray> m_cipherKey;
    std::unique_ptr<BoxStore> m_store;
    QHash<QString, std::shared_ptr<Box>> m_handles;
    std::mutex m_attachmentsMutex;
    std::unordered_map<std::type_index, std::unique_ptr<LocalStoreAttachment>> m_attachments;
};

// ---- the generic record operations ----

template<typename T, typename Make>
T &LocalStorageService::attachment(Make make)
{
    const std::lock_guard lock(m_attachmentsMutex);
    std::unique_ptr<LocalStoreAttachment> &slot = m_attachments[std::type_index(typeid(T))];
    if (!slot)
        slot = make();
    return static_cast<T &>(*slot);
}

template<typename Record>
void LocalStorageService::saveWith(const records::SaveRule<Record> &rule, const QString &shopId, const QString &id,
                                   const Record &record)
{
    requireReady();
    try {
        boxFor(rule.box, rule.access)->put(records::buildKey(rule.key, shopId, id), rule.toStored(record));
    } catch (const std::exception &e) {
        if (rule.failure != records::Failure::quiet)
            throw;
        qCWarning(lcLocalRecords) << "save to" << rule.box << "failed and was dropped:" << e.what();
        return;
    }
    sendNotice(rule.notice, shopId);
}

template<typename Record>
std::optional<Record> LocalStorageService::getWith(const records::GetRule<Record> &rule, const QString &shopId,
                                                   const QString &id)
{
    requireReady();
    try {
        return records::readOne(*boxFor(rule.box, rule.access), records::buildKey(rule.key, shopId, id), rule, id);
    } catch (const std::exception &e) {
        if (rule.failure != records::Failure::none)
            throw;
        qCWarning(lcLocalRecords) << "read in" << rule.box << "failed:" << e.what();
        return std::nullopt;
    }
}

template<typename Record>
QList<Record> LocalStorageService::listWith(const records::ListRule<Record> &rule, const QString &shopId,
                                            const QString &argument)
{
    requireReady();
    std::shared_ptr<Box> box;
    try {
        box = boxFor(rule.box, rule.access);
    } catch (const std::exception &e) {
        if (rule.failure == records::Failure::raise)
            throw;
        qCWarning(lcLocalRecords) << "listing of" << rule.box << "failed:" << e.what();
        return {};
    }
    return records::scan(*box, rule, shopId, argument);
}

} // namespace norvale
