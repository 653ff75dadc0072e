/*
 * Hands clients between callers and the typed storage of the "clients" box. Each operation fetches
 * that storage through storage(), which first requires the store to be ready. Saving takes an
 * extra path: it reads the stored copy and merges it into the new client before writing, so the
 * read has to come before the save.
 */
#include "features/clients/data/client_local_records.h"

#include "core/services/local_storage_service.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QVariantMap storedClient(const Client &client)
{
    return client.toMap();
}

Client readClient(QVariantMap stored, const std::optional<QString> &id)
{
    // The id is the key's id part; the entry's own "id" is not read.
    return Client::fromMap(stored, id);
}

QString clientId(const Client &client)
{
    // A missing id becomes an empty string here; saveClient passes it to requiredId before it
    // reads or writes.
    return client.id.value_or(QString());
}

} // namespace

constinit const RecordCodec<Client> ClientForm::codec{storedClient, readClient, clientId};

ClientForm::Record ClientForm::withMergedFields(Record fresh, const Record &stored)
{
    // A client that brings its own details keeps them; the stored ones only fill a gap.
    if (!fresh.openingBalanceDetails)
        fresh.openingBalanceDetails = stored.openingBalanceDetails;
    if (hasUnknownCreatedAt(fresh))
        fresh.createdAt = stored.createdAt;
    return fresh;
}

ClientLocalStorage &ClientLocalRecords::storage()
{
    m_store.requireReady();
    LocalStorageService &store = m_store;
    return store.attachment<ClientLocalStorage>([&store] {
        return std::make_unique<ClientLocalStorage>([&store] { return store.boxFor(u"clients", records::Access::reopen); });
    });
}

void ClientLocalRecords::saveClient(const QString &shopId, const Client &client)
{
    m_store.requireReady();
    const QString id = records::requiredId(ClientForm::codec.idOf(client), "the client");
    // A client built from a form or a cloud document may lack what only the stored copy has.
    const std::optional<Client> stored = storage().get(shopId, id);
    // With no stored copy there is nothing to merge, so a first save writes the client as given.
    storage().save(shopId, stored ? ClientForm::withMergedFields(client, *stored) : client);
}

std::optional<Client> ClientLocalRecords::getClient(const QString &shopId, const QString &clientId)
{
    return storage().get(shopId, clientId);
}

QList<Client> ClientLocalRecords::getAllClients(const QString &shopId)
{
    return storage().getAll(shopId);
}

void ClientLocalRecords::deleteClient(const QString &shopId, const QString &clientId)
{
    storage().remove(shopId, clientId);
}

} // namespace norvale
