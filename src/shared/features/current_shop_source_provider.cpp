/*
 * Gives services the current shop's id through a provider that has no default source. Reading the
 * provider without an override throws, while asking for the id never treats a missing shop as an
 * error.
 */
#include "shared/features/current_shop_source_provider.h"

#include "core/base/app_error.h"

using namespace Qt::StringLiterals;

namespace norvale {

const Provider<CurrentShopSource> currentShopSourceProvider{
    "currentShopSourceProvider", [](ProviderContainer &) -> std::shared_ptr<CurrentShopSource> {
        throw AppError(u"currentShopSourceProvider must be overridden in the root container with the application's "
                       "current shop"_s,
                       AppError::Kind::General, u"unimplemented"_s);
    }};

std::optional<QString> currentShopId(const CurrentShopSource *source)
{
    if (!source)
        return std::nullopt;
    const ShopState state = source->shopState();
    // An empty id counts as no shop, so a returned id is never empty.
    if (state.status != LoadStatus::loaded || !state.shop || state.shop->id.isEmpty())
        return std::nullopt;
    return state.shop->id;
}

} // namespace norvale
