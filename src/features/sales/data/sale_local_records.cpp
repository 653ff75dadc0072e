/*
 * Saves, reads, lists and deletes a shop's sales through a typed storage attached to the
 * LocalStorageService. Each operation reaches it by storage(), which checks first that the store
 * is ready, and the codec turns a sale into a map and back.
 */
#include "features/sales/data/sale_local_records.h"

#include "core/services/local_storage_service.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QVariantMap storedSale(const Sale &sale)
{
    return sale.toMap();
}

Sale readSale(QVariantMap stored, const std::optional<QString> &id)
{
    // The id is the key's id part, whatever the entry's own "id" says.
    if (id)
        stored.insert(u"id"_s, *id);
    return Sale::fromMap(stored);
}

QString saleId(const Sale &sale)
{
    return sale.id.value_or(QString());
}

} // namespace

constinit const RecordCodec<Sale> SaleForm::codec{storedSale, readSale, saleId};

SalesLocalStorage &SaleLocalRecords::storage()
{
    m_store.requireReady();
    LocalStorageService &store = m_store;
    // The box source captures the store and not this object, which callers may create as a
    // temporary that is gone before the attached storage.
    return store.attachment<SalesLocalStorage>([&store] {
        return std::make_unique<SalesLocalStorage>([&store] { return store.boxFor(u"sales", records::Access::reopen); });
    });
}

void SaleLocalRecords::saveSale(const QString &shopId, const Sale &sale)
{
    // Checked ahead of the id, so an unopened store is reported even for a sale without one.
    m_store.requireReady();
    records::requiredId(SaleForm::codec.idOf(sale), "the sale");
    storage().save(shopId, sale);
}

std::optional<Sale> SaleLocalRecords::getSale(const QString &shopId, const QString &saleId)
{
    return storage().get(shopId, saleId);
}

QList<Sale> SaleLocalRecords::getAllSales(const QString &shopId)
{
    return storage().getAll(shopId);
}

void SaleLocalRecords::deleteSale(const QString &shopId, const QString &saleId)
{
    storage().remove(shopId, saleId);
}

} // namespace norvale
