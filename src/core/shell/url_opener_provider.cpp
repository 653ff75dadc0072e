/*
 * Supplies the shared UrlOpener by building a DesktopUrlOpener; the container is not needed.
 */
#include "core/shell/url_opener_provider.h"

namespace norvale {

const Provider<UrlOpener> urlOpenerProvider{
    "urlOpenerProvider", [](ProviderContainer &) -> std::shared_ptr<UrlOpener> { return std::make_shared<DesktopUrlOpener>(); }};

} // namespace norvale
