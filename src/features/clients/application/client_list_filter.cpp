/*
 * Narrows a client list by text and type, and derives its debt summary and spreadsheet rows.
 * ClientMatchIndex keeps one set of match keys per client, at the client's own position, and
 * ClientListFilter::apply walks clients and keys in step. The keys passed to apply must therefore
 * come from keysFor on the same list. Between lists the index carries over the keys of unchanged
 * clients and computes the rest.
 */
#include "features/clients/application/client_list_filter.h"

#include "features/clients/application/client_providers.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace norvale {

ClientMatchKeys ClientMatchKeys::of(const Client &client)
{
    ClientSearchKeys search = ClientSearchKeys::of(client);
    // A missing email becomes an empty string, which no non-empty query can match.
    return {std::move(search.name), client.email ? client.email->toLower() : QString(), std::move(search.phone)};
}

// m_lowered reads the member m_query, not the moved-from parameter, so m_query must stay declared
// before it in the class.
ClientListFilter::ClientListFilter(QString query, std::optional<ClientType> type)
    : m_query(std::move(query)), m_lowered(m_query.toLower()), m_type(type)
{
    // Blanks never reach the phone key: the canonical form and the digits both drop them.
    if (!m_query.isEmpty())
        m_phone = ClientSearchKeys::ofText(m_query).phone;
}

bool ClientListFilter::passes(const Client &client, const ClientMatchKeys &keys) const
{
    if (m_type && client.clientType != *m_type)
        return false;
    if (m_query.isEmpty())
        return true;
    // Every string contains the empty string, so without the emptiness test a query that yields no
    // phone key would match every client.
    return keys.name.contains(m_lowered) || keys.email.contains(m_lowered)
           || (!m_phone.isEmpty() && keys.phone.contains(m_phone));
}

QList<Client> ClientListFilter::apply(const QList<Client> &clients, const std::vector<ClientMatchKeys> &keys) const
{
    QList<Client> kept;
    // Stops at the shorter list: with five clients and three sets of keys, the last two clients
    // are left out.
    const qsizetype n = std::min<qsizetype>(clients.size(), static_cast<qsizetype>(keys.size()));
    for (qsizetype i = 0; i < n; ++i) {
        if (passes(clients.at(i), keys[static_cast<std::size_t>(i)]))
            kept.append(clients.at(i));
    }
    return kept;
}

// A change outside these four fields, such as a new debt, lets the old keys stand. Clients without
// an id never compare as equal, so their keys are computed afresh.
bool ClientMatchIndex::sameKeys(const Client &a, const Client &b)
{
    return a.id && a.id == b.id && a.name == b.name && a.phoneNumber == b.phoneNumber && a.email == b.email;
}

// The result refers to the index's own vector, which the next call with a different list replaces.
const std::vector<ClientMatchKeys> &ClientMatchIndex::keysFor(const QList<Client> &clients)
{
    // The same buffer and size mean the same list: m_clients shares the buffer, so changing the
    // caller's copy would have detached it to a new one.
    if (clients.constData() == m_clients.constData() && clients.size() == m_clients.size())
        return m_keys;
    // Most changes keep the clients in place (a payment, an edit): those are compared in step; the
    // others (an added or removed client shifts the rest) are found by id.
    QHash<QString, qsizetype> byId;
    std::vector<ClientMatchKeys> keys;
    keys.reserve(static_cast<std::size_t>(clients.size()));
    for (qsizetype i = 0; i < clients.size(); ++i) {
        const Client &client = clients.at(i);
        qsizetype held = -1;
        if (i < m_clients.size() && sameKeys(m_clients.at(i), client)) {
            held = i;
        } else if (client.id) {
            // Filled at the first client not found in its old place, so a list without moves costs
            // no hashing. Removing A from A, B, C puts B at 0 and C at 1; both miss there and are
            // found through the hash at 1 and 2.
            if (byId.isEmpty()) {
                byId.reserve(m_clients.size());
                for (qsizetype j = 0; j < m_clients.size(); ++j)
                    byId.insert(m_clients.at(j).id.value_or(QString()), j);
            }
            const qsizetype j = byId.value(*client.id, -1);
            // The id alone is not enough, as the client may have a new name, phone or email since.
            if (j >= 0 && sameKeys(m_clients.at(j), client))
                held = j;
        }
        // Copied, not moved, because two entries of the new list may resolve to the same held
        // keys.
        keys.push_back(held >= 0 ? m_keys[static_cast<std::size_t>(held)] : ClientMatchKeys::of(client));
    }
    // Replaced only after the loop, which still reads the old pair; the two members must change
    // together to stay aligned.
    m_clients = clients;
    m_keys = std::move(keys);
    return m_keys;
}

ClientsSummary ClientsSummary::of(const QList<Client> &clients)
{
    ClientsSummary summary;
    summary.total = static_cast<int>(clients.size());
    for (const Client &client : clients) {
        // Debts of 500, 0 and -200 give a total of 3, one owing and a totalDebt of 500: a negative
        // balance does not reduce the sum.
        if (client.debtInPrimaryCurrency > 0) {
            ++summary.owing;
            summary.totalDebt += client.debtInPrimaryCurrency;
        }
    }
    return summary;
}

QStringList ClientSpreadsheet::headers()
{
    return {u"الاسم"_s, u"الهاتف"_s, u"البريد"_s, u"العنوان"_s, u"النوع"_s, u"الدين (IQD)"_s, u"ملاحظات"_s};
}

// The cells follow the column order of headers(), so the two must change together. A missing
// optional shows as "-", while the debt stays a number.
QList<QVariantList> ClientSpreadsheet::rows(const QList<Client> &clients)
{
    const auto text = [](const std::optional<QString> &value) { return QVariant(value.value_or(u"-"_s)); };
    QList<QVariantList> rows;
    rows.reserve(clients.size());
    for (const Client &client : clients) {
        rows.append({client.name, text(client.phoneNumber), text(client.email), text(client.address),
                     clientTypeName(client.clientType), client.debtInPrimaryCurrency, text(client.notes)});
    }
    return rows;
}

} // namespace norvale
