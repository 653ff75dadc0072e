#pragma once

#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"

#include <QObject>

#include <optional>

namespace norvale {

// The client picked for the sale being rung up: none at start and after a sale. The cart reads
// it to choose the price tier of variant and bundle lines.
class SelectedClient final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<Client> &value() const { return m_value; }
    void set(std::optional<Client> client);

Q_SIGNALS:
    void changed();

private:
    std::optional<Client> m_value;
};

extern const Provider<SelectedClient> selectedClientProvider;

} // namespace norvale
