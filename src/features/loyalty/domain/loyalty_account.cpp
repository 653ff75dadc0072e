/*
 * Builds a loyalty account from a cloud document. The snapshot overload checks that the document
 * exists, then hands its id and data to the map overload, which works on any id and field map.
 * Fields are read through the loyalty_fields helpers, and a default stands in for most absent
 * ones.
 */
#include "features/loyalty/domain/loyalty_account.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "features/loyalty/domain/loyalty_fields.h"

using namespace Qt::StringLiterals;

namespace norvale {

LoyaltyAccount LoyaltyAccount::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    // The data is dereferenced below without a test of its own, so this check has to stay ahead of
    // it.
    if (!document.exists())
        throw FormatError(u"loyalty account: the document holds no data"_s);
    return fromFirestore(document.id(), *document.data(), clock);
}

LoyaltyAccount LoyaltyAccount::fromFirestore(const QString &accountId, const QVariantMap &data, const Clock &clock)
{
    using namespace loyalty_fields;
    constexpr QStringView kind = u"loyalty account";
    // Checked so that a damaged document fails here rather than later; not kept.
    (void)text(data, u"shopId"_s, kind);
    (void)text(data, u"currentTier"_s, kind);
    (void)timestamp(data, u"lastActivityAt"_s, kind);
    LoyaltyAccount account;
    account.accountId = accountId;
    account.clientId = text(data, u"clientId"_s, kind).value_or(QString());
    account.clientName = text(data, u"clientName"_s, kind).value_or(QString());
    account.clientPhone = text(data, u"clientPhone"_s, kind);
    account.currentPoints = integer(data, u"currentPoints"_s, kind).value_or(0);
    account.lifetimePoints = integer(data, u"lifetimePoints"_s, kind).value_or(0);
    account.redeemedPoints = integer(data, u"redeemedPoints"_s, kind).value_or(0);
    // Without a stored join time the clock's present moment is used, so two readings of the same
    // document can differ here.
    account.joinedAt = timestamp(data, u"joinedAt"_s, kind).value_or(clock.now());
    return account;
}

} // namespace norvale
