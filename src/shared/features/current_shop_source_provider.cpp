#include "shared/features/current_shop_source_provider.h"

namespace norvale {

const Provider<CurrentShopSource> currentShopSourceProvider{
    "currentShopSourceProvider",
    [](ProviderContainer &) -> std::shared_ptr<CurrentShopSource> { return std::make_shared<ManualShopSource>(ShopState::none()); }};

std::optional<QString> currentShopId(const CurrentShopSource *source)
{
    if (!source)
        return std::nullopt;
    const ShopState state = source->shopState();
    if (state.status != LoadStatus::loaded || !state.shop || state.shop->id.isEmpty())
        return std::nullopt;
    return state.shop->id;
}

} // namespace norvale
