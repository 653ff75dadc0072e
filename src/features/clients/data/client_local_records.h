#pragma once

#include "features/clients/data/client_local_storage.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

class LocalStorageService;

// The clients of the local store (box "clients", keys <shop id>_<client id>). All of them throw
// LocalStoreError (NotInitialized) before the store is open.
class ClientLocalRecords {
public:
    explicit ClientLocalRecords(LocalStorageService &store) : m_store(store) {}

    // Keeps the stored `openingBalanceDetails` and `createdAt` when the new client lacks them
    // (no details, the zero timestamp). A client without an id is a FormatError; a failed write
    // reaches the caller. Reads answer none for an entry that is no client, listings leave it out.
    void saveClient(const QString &shopId, const Client &client);
    std::optional<Client> getClient(const QString &shopId, const QString &clientId);
    QList<Client> getAllClients(const QString &shopId);
    void deleteClient(const QString &shopId, const QString &clientId);

private:
    ClientLocalStorage &storage();

    LocalStorageService &m_store;
};

} // namespace norvale
