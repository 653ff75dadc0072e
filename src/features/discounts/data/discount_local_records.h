#pragma once

#include "core/services/local_records.h"
#include "features/discounts/domain/discount.h"

#include <QList>
#include <QString>

namespace norvale {

class LocalStorageService;

struct DiscountForm {
    using Record = Discount;  // stored as Discount.toJson, "id" included
    static const RecordCodec<Record> codec;
};

// The predefined discounts of the local store (box "discounts", keys <shop id>_<discount id>).
// All of them throw LocalStoreError (NotInitialized) before the store is open.
class DiscountLocalRecords {
public:
    explicit DiscountLocalRecords(LocalStorageService &store) : m_store(store) {}

    // A failed write reaches the caller.
    void saveDiscount(const QString &shopId, const Discount &discount);
    // In key order; an entry that is no discount is left out (logged), and the ones after it still
    // reach the checkout.
    QList<Discount> getAllDiscounts(const QString &shopId);

private:
    LocalStorageService &m_store;
};

} // namespace norvale
