/*
 * Reads buyer profiles and clients of a shop from the cloud and writes the link between them. Each
 * method builds its path from the shop's id and awaits the database it was given. Failures are not
 * turned into empty answers, so callers can tell "nobody" from "could not ask".
 */
#include "features/online_store/data/buyer_profile_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/document_snapshot.h"
#include "core/config/cloud_providers.h"
#include "shared/utils/phone_utils.h"

using namespace Qt::StringLiterals;

namespace norvale {

// Nothing is caught here, so an exception while reading one document ends the whole list instead
// of shortening it.
QCoro::Task<QList<BuyerProfile>> BuyerProfileRepository::getAllBuyers(QString shopId)
{
    const CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, kCollection}))
                                 .orderBy(u"updatedAt", Direction::Descending);
    const QuerySnapshot snapshot = co_await m_database.get(query);
    QList<BuyerProfile> buyers;
    buyers.reserve(snapshot.size());
    for (const DocumentSnapshot &document : snapshot.docs())
        buyers.append(BuyerProfile::fromFirestore(document));
    co_return buyers;
}

// Equality compares the stored text as it is, so a client whose number is kept in another spelling
// is not found; CustomerLinkService scans the device's clients for those.
QCoro::Task<std::optional<Client>> BuyerProfileRepository::findClientByPhone(QString shopId, QString phone)
{
    QString key = PhoneUtils::canonical(phone).value_or(QString());
    if (key.isEmpty()) {
        for (qsizetype i = 0; i < phone.size(); ++i)
            if (phone.at(i).isDigit())
                key.append(phone.at(i));
    }
    if (key.isEmpty())
        co_return std::nullopt;
    const QStringList segments{u"shops"_s, shopId, u"clients"_s};
    const CloudPath clients = CloudPath::fromSegments(segments);
    const QStringList fields{u"phone1"_s, u"phone2"_s};
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // The fields are asked in turn, so a match on "phone1" wins and spares the second query.
        // With duplicates, the limit of 1 answers just one of them.
        const CloudQuery query = CloudQuery::collection(clients).where(fields.at(i), FilterOp::Equal, key).limit(1);
        const QuerySnapshot found = co_await m_database.get(query);
        if (!found.docs().isEmpty())
            co_return std::optional<Client>(Client::fromFirestore(found.docs().first()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<BuyerProfile>> BuyerProfileRepository::getProfile(QString shopId, QString uid)
{
    const QStringList segments{u"shops"_s, shopId, kCollection, uid};
    const CloudPath path = CloudPath::fromSegments(segments);
    const DocumentSnapshot document = co_await m_database.get(path);
    if (!document.exists() || !document.data() || document.data()->isEmpty())
        co_return std::nullopt;
    co_return std::optional<BuyerProfile>(BuyerProfile::fromFirestore(document));
}

// The type and debt written are those of the client passed in, as they stand at the time of
// linking.
QCoro::Task<BuyerProfile> BuyerProfileRepository::linkBuyerToClient(QString shopId, BuyerProfile profile, Client client)
{
    const QString clientId = client.id.value_or(QString());
    const QStringList segments{u"shops"_s, shopId, kCollection, profile.uid};
    const CloudPath path = CloudPath::fromSegments(segments);
    QVariantMap link;
    link.insert(u"linkedClientId"_s, clientId);
    link.insert(u"linkedClientType"_s, clientTypeName(client.clientType));
    link.insert(u"linkedClientDebt"_s, client.debtInPrimaryCurrency);
    // Attempts 1 to 3 swallow the error and loop at once, without a pause; the fourth rethrows it.
    // Repeating is harmless because each attempt merges the same three values.
    for (int attempt = 1;; ++attempt) {
        try {
            co_await m_database.set(path, link, SetOptions::merge());
            break;
        } catch (const std::exception &) {
            if (attempt >= kLinkAttempts)
                throw;
        }
    }
    // Set only after the write went through, so a returned profile never shows a link that the
    // cloud refused.
    profile.linkedClientId = clientId;
    co_return profile;
}

// The repository keeps a reference to the database, so the deleter holds the shared pointer to
// keep it alive until the repository is gone.
const Provider<BuyerProfileRepository> buyerProfileRepositoryProvider{
    "buyerProfileRepositoryProvider",
    [](ProviderContainer &c) {
        std::shared_ptr<CloudDatabase> database = c.read(firestoreProvider);
        return std::shared_ptr<BuyerProfileRepository>(new BuyerProfileRepository(*database),
                                                       [database](BuyerProfileRepository *p) { delete p; });
    }};

} // namespace norvale
