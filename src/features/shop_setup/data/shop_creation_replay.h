#pragma once

#include "core/base/clock.h"
#include "core/sync/cloud_sync_writer.h"

namespace norvale {

class CloudDatabase;

// Replays a queued shop creation: the "shop" and "employee" maps read back as a Shop (under the
// record's id) and the owner's Employee (under the map's "id", else the record's id), written as
// shops/{shopId} (the map form, so "createdAt" becomes a cloud timestamp) and
// shops/{shopId}/employees/{ownerId}, local picture references left out, together with the
// record's idempotency marker in one cloud transaction.
//
// A creation never overwrites: each document is written only where none stands, so a second
// creation of a shop that exists (a new machine that wrongly concluded the account had none)
// changes nothing and counts as applied. Maps that can't be read are a dead letter at once.
class ShopCreationReplay final : public SyncShopCreationHandler {
public:
    ShopCreationReplay(CloudDatabase &database, const Clock &clock) : m_database(database), m_clock(clock) {}

    QCoro::Task<WriteOutcome> createShop(SyncTransaction transaction, QVariantMap marker) override;

private:
    CloudDatabase &m_database;
    const Clock &m_clock;
};

} // namespace norvale
