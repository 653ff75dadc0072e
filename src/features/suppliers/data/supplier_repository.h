#pragma once

#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/suppliers/data/supplier_directory.h"
#include "features/suppliers/domain/supplier.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class CashDrawerRepository;
class SagaScope;
class UnifiedArabicIdGenerator;

// The shop's suppliers as the pickers need them: searched and read from the box "suppliers", and
// found or created by a canonical key. Writes are local first, with their queue records in the
// same commit.
class SupplierRepository : public OfflineBaseRepository, public SupplierDirectory {
public:
    static inline const QString kCollection = QStringLiteral("suppliers");
    static inline const QString kKeyIndexCollection = QStringLiteral("suppliers_by_key");

    static inline const QString kBox = QStringLiteral("suppliers");
    static inline const QString kNotFoundPrefix = QStringLiteral("لم يتم العثور على المورد: ");
    static inline const QString kNoSessionForPayment = QStringLiteral("ما تقدر تسجّل الدفعة — افتح جلسة درج النقود أول");

    SupplierRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                       UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment = {});
    // With the drawer the supplier payments are recorded in.
    SupplierRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                       UnifiedArabicIdGenerator &ids, std::shared_ptr<CashDrawerRepository> cash,
                       RepositoryEnvironment environment = {});

    // The shop's stored suppliers in store order: all of them for a blank query, else those whose
    // name, phone number or e-mail contains the trimmed query, letter case aside. Empty on failure.
    QCoro::Task<QList<Supplier>> searchSuppliers(QString query, QString shopId) const override;
    QCoro::Task<std::optional<Supplier>> getSupplierById(QString shopId, QString supplierId) const override;
    QCoro::Task<std::optional<Supplier>> getSupplier(QString shopId, QString supplierId) const override;

    // "code:<code>" for a code, else "phone:<canonical phone>" for a usable phone, else
    // "name:<name>" folded: trimmed, lower-cased, without Arabic marks, white space single blanks.
    static QString toCanonicalKey(const std::optional<QString> &code, const QString &name,
                                  const std::optional<QString> &phone);
    // The id the key names in the shop's index of suppliers: letters and digits of any script,
    // "_" and "-" kept, every other character "_".
    static QString keyDocumentId(const QString &key);

    // The id of the shop's supplier whose name-and-phone key is `key`; else a new supplier's, its
    // record, its queue record and its key index record committed together (a failure raises).
    // A key made from a code matches no stored supplier, so a code always makes a new one.
    QCoro::Task<QString> ensureSupplierByKey(QString key, SupplierInput input) const override;

    // Adds `amount` to what the shop owes the supplier (its debt and its total debt), stored here
    // and queued as increments, so a payment recorded meanwhile on another machine is not undone.
    // Inside the caller's saga when one is given (nothing is written before its commit), else at
    // once. Throws kNotFoundPrefix followed by the id for a supplier not stored here.
    QCoro::Task<void> adjustSupplierDebt(QString shopId, QString supplierId, double amount,
                                         SagaScope *saga = nullptr) const;
    // Pays the supplier `amount` dinars from the drawer: first a purchasePayment movement in the
    // open session ("دفعة للمورد: <name> - <notes>"), then the debt lowered by the amount (never
    // below 0 as this machine knows it) and the amount added to what was paid, as increments, and
    // the payment's date. One saga, the caller's when given. Throws kNotFoundPrefix followed by the
    // id for an unknown supplier and kNoSessionForPayment without an open session, before anything
    // is written.
    QCoro::Task<void> recordPayment(QString notes, QString shopId, QString supplierId, double amount,
                                    SagaScope *saga = nullptr) const;

private:
    QList<Supplier> storedSuppliers(const QString &shopId) const;
    // The supplier as the saga (when given) leaves it, else as stored.
    Supplier supplierForChange(const QString &shopId, const QString &supplierId, const SagaScope *saga) const;
    // Stages the supplier's new local copy with the queued update `data` in the saga.
    void stageSupplier(SagaScope &saga, const QString &shopId, const Supplier &supplier, const QVariantMap &data) const;

    UnifiedArabicIdGenerator &m_ids;
    std::shared_ptr<CashDrawerRepository> m_cash;
};

extern const Provider<SupplierRepository> supplierRepositoryProvider;

} // namespace norvale
