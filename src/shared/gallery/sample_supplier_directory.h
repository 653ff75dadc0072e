#pragma once

#include "features/suppliers/data/supplier_directory.h"

#include <QList>

namespace norvale {

// A few suppliers held in memory, so the gallery's supplier picker searches and creates without a
// store. A supplier it creates lasts while the gallery is open.
class SampleSupplierDirectory final : public SupplierDirectory {
public:
    SampleSupplierDirectory();

    QCoro::Task<QList<Supplier>> searchSuppliers(QString query, QString shopId) const override;
    QCoro::Task<std::optional<Supplier>> getSupplierById(QString shopId, QString supplierId) const override;
    QCoro::Task<std::optional<Supplier>> getSupplier(QString shopId, QString supplierId) const override;
    QCoro::Task<QString> ensureSupplierByKey(QString key, SupplierInput input) const override;

private:
    mutable QList<Supplier> m_suppliers;
};

} // namespace norvale
