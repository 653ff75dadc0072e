#pragma once

#include "features/sales/data/sales_local_storage.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

class LocalStorageService;

// The sales of the local store (box "sales", keys <shop id>_<sale id>). A sale without an id is a
// FormatError and a failed write reaches the caller; a get answers none for an entry it can't
// read, a listing leaves it out (logged). All of them throw LocalStoreError (NotInitialized)
// before the store is open.
class SaleLocalRecords {
public:
    explicit SaleLocalRecords(LocalStorageService &store) : m_store(store) {}

    void saveSale(const QString &shopId, const Sale &sale);
    std::optional<Sale> getSale(const QString &shopId, const QString &saleId);
    // In key order.
    QList<Sale> getAllSales(const QString &shopId);
    void deleteSale(const QString &shopId, const QString &saleId);

    // The store's typed sale store (its box, for the readers of stored bytes).
    SalesLocalStorage &storage();

private:
    LocalStorageService &m_store;
};

} // namespace norvale
