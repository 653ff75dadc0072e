/*
 * Holds the client of the current sale; set() signals even when the same client is given again.
 */
#include "features/pos/application/selected_client.h"

namespace norvale {

void SelectedClient::set(std::optional<Client> client)
{
    m_value = std::move(client);
    Q_EMIT changed();
}

const Provider<SelectedClient> selectedClientProvider{
    "selectedClientProvider", [](ProviderContainer &) { return std::make_shared<SelectedClient>(); }};

} // namespace norvale
