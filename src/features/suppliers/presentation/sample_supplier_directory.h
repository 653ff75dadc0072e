#pragma once

#include "features/suppliers/data/supplier_directory.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace norvale {

class CurrentShopSource;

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

// The kit gallery's supplier picker over a new sample directory, for `shop`; `onChosen` hears the
// chosen supplier's name, or nothing when the choice is cleared.
QWidget *supplierPickerSample(CurrentShopSource *shop, std::function<void(const std::optional<QString> &name)> onChosen,
                              QWidget *parent = nullptr);

} // namespace norvale
