#pragma once

#include "features/suppliers/domain/supplier.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// What the supplier pickers ask of the shop's suppliers. SupplierRepository answers it from the
// local store; the kit gallery answers it from memory.
class SupplierDirectory {
public:
    virtual ~SupplierDirectory() = default;

    virtual QCoro::Task<QList<Supplier>> searchSuppliers(QString query, QString shopId) const = 0;
    virtual QCoro::Task<std::optional<Supplier>> getSupplierById(QString shopId, QString supplierId) const = 0;
    virtual QCoro::Task<std::optional<Supplier>> getSupplier(QString shopId, QString supplierId) const = 0;
    // The id of the supplier the key names, a new one when none does.
    virtual QCoro::Task<QString> ensureSupplierByKey(QString key, SupplierInput input) const = 0;
};

} // namespace norvale
