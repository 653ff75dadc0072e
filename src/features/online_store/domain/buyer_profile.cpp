/*
 * Reads a buyer document leniently: fromFirestore passes the document's data and id to fromMap,
 * where a missing or non-text field becomes empty or unset instead of an error.
 */
#include "features/online_store/domain/buyer_profile.h"

#include "core/cloud/document_snapshot.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

std::optional<QString> textOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

BuyerProfile BuyerProfile::fromMap(const QVariantMap &map, const QString &uid)
{
    BuyerProfile buyer;
    buyer.uid = uid;
    buyer.name = textOf(map, u"name"_s).value_or(QString());
    buyer.phone = textOf(map, u"phone"_s).value_or(QString());
    buyer.defaultAddress = textOf(map, u"defaultAddress"_s).value_or(QString());
    // Kept optional, so a missing link stays distinct from a stored empty text.
    buyer.linkedClientId = textOf(map, u"linkedClientId"_s);
    return buyer;
}

BuyerProfile BuyerProfile::fromFirestore(const DocumentSnapshot &document)
{
    // A document without data gives a profile holding just its uid.
    return fromMap(document.data().value_or(QVariantMap()), document.id());
}

} // namespace norvale
