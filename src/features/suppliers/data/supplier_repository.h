#pragma once

#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/suppliers/data/supplier_directory.h"
#include "features/suppliers/domain/supplier.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

class UnifiedArabicIdGenerator;

// The shop's suppliers as the pickers need them: searched and read from the box "suppliers", and
// found or created by a canonical key. Writes are local first, with their queue records in the
// same commit.
class SupplierRepository : public OfflineBaseRepository, public SupplierDirectory {
public:
    static inline const QString kCollection = QStringLiteral("suppliers");
    static inline const QString kKeyIndexCollection = QStringLiteral("suppliers_by_key");

    SupplierRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                       UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment = {});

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

private:
    QList<Supplier> storedSuppliers(const QString &shopId) const;

    UnifiedArabicIdGenerator &m_ids;
};

extern const Provider<SupplierRepository> supplierRepositoryProvider;

} // namespace norvale
