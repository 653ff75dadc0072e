/*
 * Converts a payment between its typed form and the maps it is stored as. The local form is built
 * from the cloud form with its dates replaced by text, so a field added to the cloud map reaches
 * both, and the reader must then read it back.
 */
#include "features/installments/domain/installment_payment.h"

#include "features/installments/domain/installment_fields.h"

using namespace Qt::StringLiterals;

namespace norvale {

using namespace installment_fields;

InstallmentPayment InstallmentPayment::fromMap(const QVariantMap &map, const std::optional<QString> &id,
                                               const Clock &clock)
{
    InstallmentPayment p;
    p.id = id ? id : optionalText(map, u"id"_s);
    p.planId = optionalText(map, u"planId"_s).value_or(QString());
    p.shopId = optionalText(map, u"shopId"_s).value_or(QString());
    p.amount = number(map, u"amount"_s);
    // Each missing date asks the clock for itself, so two missing dates can differ slightly.
    p.paymentDate = dateOrNow(map, u"paymentDate"_s, clock);
    p.paymentMethod = optionalText(map, u"paymentMethod"_s).value_or(kCash);
    p.receiptNumber = optionalText(map, u"receiptNumber"_s);
    p.notes = optionalText(map, u"notes"_s);
    p.createdAt = dateOrNow(map, u"createdAt"_s, clock);
    return p;
}

QVariantMap InstallmentPayment::toFirestore() const
{
    return {{u"planId"_s, planId},
            {u"shopId"_s, shopId},
            {u"amount"_s, amount},
            {u"paymentDate"_s, cloudDate(paymentDate)},
            {u"paymentMethod"_s, paymentMethod},
            {u"receiptNumber"_s, orNull(receiptNumber)},
            {u"notes"_s, orNull(notes)},
            {u"createdAt"_s, cloudDate(createdAt)}};
}

QVariantMap InstallmentPayment::toMap() const
{
    QVariantMap map = toFirestore();
    // Inserting under an existing key replaces the cloud timestamp with text.
    map.insert(u"paymentDate"_s, paymentDate.toIso());
    map.insert(u"createdAt"_s, createdAt.toIso());
    // A payment without an id leaves the key out, which reads back as no id.
    if (id)
        map.insert(u"id"_s, *id);
    return map;
}

} // namespace norvale
