/*
 * Feeds the sync engine the id of the loaded shop, or no id in any other state.
 */
#include "core/auth_gate/sync_shop_scope.h"

#include "core/sync/sync_service.h"
#include "shared/features/access_sources.h"

namespace norvale {

void followSignedInShop(SyncService &sync, CurrentShopSource &shop)
{
    auto apply = [&sync, &shop] {
        const ShopState state = shop.shopState();
        sync.setSignedInShop(state.status == LoadStatus::loaded && state.shop ? std::optional<QString>(state.shop->id)
                                                                              : std::nullopt);
    };
    apply();
    // With the engine as context object, the connection ends when either side is destroyed, so the
    // captured references stay valid.
    QObject::connect(&shop, &CurrentShopSource::shopStateChanged, &sync, apply);
}

} // namespace norvale
