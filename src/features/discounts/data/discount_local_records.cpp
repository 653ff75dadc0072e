/*
 * Defines how a discount is turned into a stored map and back, and binds that form to the
 * "discounts" box through one rule for saving and one for listing. DiscountLocalRecords only
 * passes those rules to the store.
 */
#include "features/discounts/data/discount_local_records.h"

#include "core/services/local_storage_service.h"

namespace norvale {

using namespace records;

namespace {

QVariantMap storedDiscount(const Discount &discount)
{
    return discount.toJson();
}

// The second argument goes unused because the stored map already holds the id.
Discount readDiscount(QVariantMap stored, const std::optional<QString> &)
{
    return Discount::fromJson(stored);
}

QString discountId(const Discount &discount)
{
    return discount.id;
}

constexpr QStringView kDiscounts = u"discounts";

} // namespace

// constinit guarantees the codec is ready before any dynamic initialisation runs, so static rules
// built from it don't depend on initialisation order.
constinit const RecordCodec<Discount> DiscountForm::codec{storedDiscount, readDiscount, discountId};

namespace {

const auto kSaveDiscount = saveRule<DiscountForm>(kDiscounts);
// One unreadable discount is left out (logged); the ones after it still reach the checkout.
const auto kListDiscounts = skipping(listRule<DiscountForm>(kDiscounts, Failure::partial, IdSource::none));

} // namespace

void DiscountLocalRecords::saveDiscount(const QString &shopId, const Discount &discount) { m_store.saveWith(kSaveDiscount, shopId, DiscountForm::codec.idOf(discount), discount); }
QList<Discount> DiscountLocalRecords::getAllDiscounts(const QString &shopId) { return m_store.listWith(kListDiscounts, shopId); }

} // namespace norvale
