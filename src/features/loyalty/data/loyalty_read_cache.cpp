/*
 * Keeps loyalty answers as variant maps in one local box and reads them back. The store methods go
 * through encode and write, the matching getters through read and decode, and each pair must build
 * the same key and use the same field names. Award and redemption notes are only read here; the
 * static helpers give their keys and the award map to whoever writes them. A std::exception from
 * storage is logged and ends as a miss or a skipped write.
 */
#include "features/loyalty/data/loyalty_read_cache.h"

#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLoyaltyCache, "norvale.loyalty.cache")

namespace norvale {

namespace {

// Absence is stored as a value of its own, {exists: false}, so a key that is present can still
// mean that the cloud had no such document.
QVariant encode(const std::optional<LoyaltyReadCache::Document> &document)
{
    if (!document)
        return QVariantMap{{u"exists"_s, false}};
    return QVariantMap{{u"exists"_s, true}, {u"id"_s, document->id}, {u"data"_s, document->data}};
}

std::optional<LoyaltyReadCache::Document> decode(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    // A value that isn't a map converts to an empty one, so it lands here too and reads like a
    // stored absence.
    if (!map.value(u"exists"_s).toBool())
        return std::nullopt;
    return LoyaltyReadCache::Document{map.value(u"id"_s).toString(), map.value(u"data"_s).toMap()};
}

} // namespace

std::optional<QVariant> LoyaltyReadCache::read(const QString &key) const
{
    try {
        const std::shared_ptr<Box> box = m_local.box(kBox);
        // Testing the key first keeps a missing entry apart from a stored value that happens to be
        // null.
        if (!box || !box->containsKey(key))
            return std::nullopt;
        return box->get(key);
    } catch (const std::exception &e) {
        qCWarning(lcLoyaltyCache) << "cached read" << key << "failed:" << e.what();
        return std::nullopt;
    }
}

void LoyaltyReadCache::write(const QString &key, const QVariant &value)
{
    // A copy that can't be kept only costs the next offline read; the cloud's answer still holds.
    try {
        const std::shared_ptr<Box> box = m_local.box(kBox);
        // The same answer again (the usual case) costs no durable write.
        if (box && !(box->containsKey(key) && box->get(key) == value))
            box->put(key, value);
    } catch (const std::exception &e) {
        qCWarning(lcLoyaltyCache) << "cache write" << key << "failed:" << e.what();
    }
}

std::optional<std::optional<LoyaltyReadCache::Document>> LoyaltyReadCache::program(const QString &shopId) const
{
    const std::optional<QVariant> value = read(shopId + u"_program"_s);
    if (!value)
        return std::nullopt;
    // The result is wrapped once more on return: a stored {exists: false} comes back as a filled
    // outer optional around an inner none, while a missing key has already returned the outer
    // none.
    return decode(*value);
}

void LoyaltyReadCache::storeProgram(const QString &shopId, const std::optional<Document> &program)
{
    write(shopId + u"_program"_s, encode(program));
}

std::optional<std::optional<LoyaltyReadCache::Document>> LoyaltyReadCache::account(const QString &shopId,
                                                                                  const QString &clientId) const
{
    const std::optional<QVariant> value = read(shopId + u"_client_"_s + clientId);
    if (!value)
        return std::nullopt;
    return decode(*value);
}

void LoyaltyReadCache::storeAccount(const QString &shopId, const QString &clientId, const std::optional<Document> &account)
{
    write(shopId + u"_client_"_s + clientId, encode(account));
}

QString LoyaltyReadCache::awardKey(const QString &shopId, const QString &saleId)
{
    return shopId + u"_award_"_s + saleId;
}

QVariantMap LoyaltyReadCache::awardValue(const Award &award)
{
    // These field names are the ones pointsAt looks up, so they must change together.
    return {{u"accountId"_s, award.accountId}, {u"points"_s, award.points}};
}

std::optional<LoyaltyReadCache::Award> LoyaltyReadCache::award(const QString &shopId, const QString &saleId) const
{
    return pointsAt(awardKey(shopId, saleId));
}

QString LoyaltyReadCache::redemptionKey(const QString &shopId, const QString &saleId)
{
    return shopId + u"_redemption_"_s + saleId;
}

std::optional<LoyaltyReadCache::Award> LoyaltyReadCache::redemption(const QString &shopId, const QString &saleId) const
{
    return pointsAt(redemptionKey(shopId, saleId));
}

std::optional<LoyaltyReadCache::Award> LoyaltyReadCache::pointsAt(const QString &key) const
{
    const std::optional<QVariant> value = read(key);
    if (!value)
        return std::nullopt;
    const QVariantMap map = value->toMap();
    const Award award{map.value(u"accountId"_s).toString(), map.value(u"points"_s).toInt()};
    // Missing fields read as an empty id and 0 points, so an incomplete note counts as no note.
    // Points of 40 with an account id pass; points of 0 or -5 give none, so callers get only
    // positive amounts.
    if (award.accountId.isEmpty() || award.points <= 0)
        return std::nullopt;
    return award;
}

} // namespace norvale
