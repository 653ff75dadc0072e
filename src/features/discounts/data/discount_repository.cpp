/*
 * Reads a shop's discounts from the cloud, keeps a local copy and looks up promo codes in them.
 * Both findByPromoCode overloads go through getDiscountsOnce, which answers from the local copy
 * once follow reports a filled, live stream and otherwise asks the cloud. Followed streams are
 * shared state, one per shop, held in m_followed until the repository is destroyed. The stream and
 * the one-off read start from the same query and save through saveAll.
 */
#include "features/discounts/data/discount_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_path.h"
#include "core/config/cloud_providers.h"
#include "core/data/delta_stream_config.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "features/discounts/data/discount_local_records.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDiscounts, "norvale.discounts.repository")

namespace norvale {

// The collection also holds other kinds of settings, so without the tag filter they would be
// parsed as discounts. Callers add the ordering themselves.
CloudQuery DiscountRepository::_discountsQuery(const QString &shopId) const
{
    return CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}))
        .where(kEntityTypeField, FilterOp::Equal, kEntityType);
}

// Not a transaction: when the third save fails, the first two stay stored and the rest are not
// tried.
void DiscountRepository::saveAll(const QString &shopId, const QList<Discount> &discounts) const
{
    // One after another, in list order; a failed save reaches the caller.
    for (const Discount &discount : discounts)
        DiscountLocalRecords(localStorage()).saveDiscount(shopId, discount);
}

std::shared_ptr<ListDeltaStream<Discount>> DiscountRepository::getDiscountsStream(const QString &shopId) const
{
    DeltaStreamArgs<Discount> args;
    args.label = u"Discounts_"_s + shopId;
    args.boxName = kBox;
    args.shopId = shopId;
    args.query = _discountsQuery(shopId).orderBy(u"createdAt", Direction::Descending);
    // The whole query at once; a box holding fewer than the cloud counts is filled again.
    args.bootstrapLimit = 0;
    args.fillWholeQuery = true;
    args.ghostFilter = false;
    args.mergeReadsLocal = false;
    args.timestampField = u"createdAt"_s;
    args.idOf = [](const Discount &d) { return d.id; };
    // The callback keeps this pointer, so the clock must outlive the stream.
    const Clock *clockHandle = &clock();
    args.fromDoc = [clockHandle](const DocumentSnapshot &doc) { return Discount::fromFirestore(doc, *clockHandle); };
    // This callback and the save below capture the repository itself, so the stream must not run
    // them after the repository is gone.
    args.loadLocal = [this, shopId] { return DiscountLocalRecords(localStorage()).getAllDiscounts(shopId); };
    // Only the first list is written and the second is ignored. The saves run without suspending,
    // and a failure ends up in the returned task.
    args.saveLocal = [this, shopId](QList<Discount> remote, QList<Discount>) -> QCoro::Task<void> {
        saveAll(shopId, remote);
        co_return;
    };
    args.timestampOf = [](const Discount &d) { return std::optional<Timestamp>(d.createdAt); };
    return deltaStream(std::move(args));
}

DiscountRepository::~DiscountRepository()
{
    // Ends the followed streams while the base class, whose storage and clock their callbacks use,
    // still exists.
    m_followed.clear();
}

// Opens at most one stream per shop, and later calls only report its state. Both conditions count:
// a stream that was filled but is no longer live gives false, which sends getDiscountsOnce back to
// the cloud.
bool DiscountRepository::follow(const QString &shopId) const
{
    auto it = m_followed.find(shopId);
    if (it == m_followed.end()) {
        Followed followed;
        followed.stream = getDiscountsStream(shopId);
        // Listened to, so the stream stays live: it is what keeps the box in step with the cloud.
        followed.subscription = followed.stream->listen(&m_followerContext, [](const QList<Discount> &) {});
        it = m_followed.emplace(shopId, std::move(followed)).first;
    }
    return it->second.stream->isFillDone() && it->second.stream->isLive();
}

// The order depends on the source: local answers come in key order, the cloud's newest first.
QCoro::Task<QList<Discount>> DiscountRepository::getDiscountsOnce(QString shopId) const
{
    QList<Discount> local = DiscountLocalRecords(localStorage()).getAllDiscounts(shopId);
    // follow must stay on the left of the &&, or an empty local list would skip it and the shop
    // would never be followed. A followed shop with an empty box still asks the cloud.
    if (follow(shopId) && !local.isEmpty())
        co_return local;
    const CloudQuery query = _discountsQuery(shopId).orderBy(u"createdAt", Direction::Descending);
    QuerySnapshot snapshot;
    try {
        snapshot = co_await withDeadline<QuerySnapshot>(clock(), kLookupLimit, database().get(query), u"discounts"_s);
    } catch (const std::exception &e) {
        // An empty list here would read as "no such code", so the error is passed on instead.
        if (local.isEmpty())
            throw;
        qCInfo(lcDiscounts) << "discounts of shop" << shopId << "not read from the cloud; the local ones answer:" << e.what();
        co_return local;
    }
    const Clock &at = clock();
    const QList<Discount> discounts = delta_streams::readDocuments<Discount>(
        localStorage(), snapshot.docs(), [&at](const DocumentSnapshot &doc) { return Discount::fromFirestore(doc, at); });
    // The cloud's list is already in hand, so failing to store it is only logged and the lookup
    // still gets its answer.
    try {
        saveAll(shopId, discounts);
    } catch (const std::exception &e) {
        qCWarning(lcDiscounts) << "discounts of shop" << shopId << "not kept here:" << e.what();
    }
    co_return discounts;
}

namespace {

// Only the stored code is trimmed here, so `wanted` must arrive trimmed. A stored " Eid10 " then
// matches "EID10", and a discount without a code matches nothing.
bool hasCode(const Discount &discount, const QString &wanted)
{
    return discount.promoCode && discount.promoCode->trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
}

} // namespace

QCoro::Task<std::optional<Discount>> DiscountRepository::findByPromoCode(QString shopId, QString code) const
{
    const QString wanted = code.trimmed();
    // A blank code ends here, before any read, and so can't match a discount whose stored code is
    // blank.
    if (wanted.isEmpty())
        co_return std::nullopt;
    const QList<Discount> discounts = co_await getDiscountsOnce(shopId);
    for (const Discount &discount : discounts) {
        if (hasCode(discount, wanted))
            co_return discount;
    }
    co_return std::nullopt;
}

// Say two discounts share a code, the first with a minimum of 50 and the second with none: a
// subtotal of 20 passes over the first and gets the second, if that one is otherwise valid. An
// empty result covers both an unknown code and one that doesn't hold now; the overload without a
// subtotal can tell them apart.
QCoro::Task<std::optional<Discount>> DiscountRepository::findByPromoCode(QString shopId, QString code,
                                                                         double subtotal) const
{
    const QString wanted = code.trimmed();
    if (wanted.isEmpty())
        co_return std::nullopt;
    const QList<Discount> discounts = co_await getDiscountsOnce(shopId);
    for (const Discount &discount : discounts) {
        if (hasCode(discount, wanted) && discount.isValid(subtotal, clock()))
            co_return discount;
    }
    co_return std::nullopt;
}

const Provider<DiscountRepository> discountRepositoryProvider{
    "discountRepositoryProvider", [](ProviderContainer &c) {
        // The sign-in is passed as a raw pointer, which gives the repository no ownership of it.
        return std::make_shared<DiscountRepository>(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                                    *c.read(syncServiceProvider), c.read(firebaseAuthProvider).get());
    }};

} // namespace norvale
