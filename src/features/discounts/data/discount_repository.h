#pragma once

#include "core/cloud/cloud_query.h"
#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/discounts/domain/discount.h"

#include <QCoroTask>
#include <QObject>
#include <QList>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace norvale {

// The shop's predefined discounts, read only: the documents of shops/{shopId}/settings tagged
// "_entityType" "discount", kept in the box "discounts" as a copy of what the cloud returned. No
// operation here writes a discount document.
class DiscountRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("settings");
    static inline const QString kBox = QStringLiteral("discounts");
    static inline const QString kEntityTypeField = QStringLiteral("_entityType");
    static inline const QString kEntityType = QStringLiteral("discount");
    // How long the promo lookup of a till that holds none of the shop's discounts waits for the cloud.
    static constexpr std::chrono::milliseconds kLookupLimit{10000};

    using OfflineBaseRepository::OfflineBaseRepository;

    // The shop's local discounts at once (in key order), then the cloud's whole list, newest first,
    // when the box holds none or fewer than the cloud counts; then the cloud's changes as they come.
    // Every call opens a stream of its own. Untagged settings documents (the loyalty programme, the
    // store theme) are never listed; each discount carries its document's id.
    std::shared_ptr<ListDeltaStream<Discount>> getDiscountsStream(const QString &shopId) const;

    // The checkout's look at the shop's discounts. The first look starts following the shop's
    // discounts (a stream of its own that merges the cloud's changes into the box, for as long as
    // the repository lives), so a code switched off or added elsewhere counts at the next look.
    // Once it follows, the local list; before that (the first look of this run), the cloud's whole
    // list within kLookupLimit (kept here), or the local list when the cloud can't answer and the
    // box holds any of the shop's. A till that holds none and can't reach the cloud gets the
    // cloud's error, so the checkout tells "could not check" from "no such code".
    QCoro::Task<QList<Discount>> getDiscountsOnce(QString shopId) const;
    // The discount whose promo code equals `code` without regard to case (blanks around either are
    // ignored), from getDiscountsOnce; none when no discount has it.
    QCoro::Task<std::optional<Discount>> findByPromoCode(QString shopId, QString code) const;
    // The first discount in getDiscountsOnce's order with that code that holds for the subtotal
    // (Discount::isValid): of two discounts sharing a code, an expired or switched-off one or one
    // whose minimum the subtotal misses gives way to the next.
    QCoro::Task<std::optional<Discount>> findByPromoCode(QString shopId, QString code, double subtotal) const;

    CloudQuery _discountsQuery(const QString &shopId) const;

    ~DiscountRepository() override;

private:
    void saveAll(const QString &shopId, const QList<Discount> &discounts) const;
    // True once the shop's discounts are followed live; starts following them when not yet.
    bool follow(const QString &shopId) const;

    struct Followed {
        std::shared_ptr<ListDeltaStream<Discount>> stream;
        DeltaSubscription subscription;
    };
    mutable QObject m_followerContext;
    mutable std::map<QString, Followed> m_followed;
};

extern const Provider<DiscountRepository> discountRepositoryProvider;

} // namespace norvale
