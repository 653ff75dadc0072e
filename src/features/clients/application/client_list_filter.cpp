#include "features/clients/application/client_list_filter.h"

#include "features/clients/application/client_providers.h"

using namespace Qt::StringLiterals;

namespace norvale {

ClientMatchKeys ClientMatchKeys::of(const Client &client)
{
    ClientSearchKeys search = ClientSearchKeys::of(client);
    return {std::move(search.name), client.email ? client.email->toLower() : QString(), std::move(search.phone)};
}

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
    return keys.name.contains(m_lowered) || keys.email.contains(m_lowered)
           || (!m_phone.isEmpty() && keys.phone.contains(m_phone));
}

QList<Client> ClientListFilter::apply(const QList<Client> &clients, const std::vector<ClientMatchKeys> &keys) const
{
    QList<Client> kept;
    const qsizetype n = std::min<qsizetype>(clients.size(), static_cast<qsizetype>(keys.size()));
    for (qsizetype i = 0; i < n; ++i) {
        if (passes(clients.at(i), keys[static_cast<std::size_t>(i)]))
            kept.append(clients.at(i));
    }
    return kept;
}

const std::vector<ClientMatchKeys> &ClientMatchIndex::keysFor(const QList<Client> &clients)
{
    QHash<QString, Held> byId;
    byId.reserve(clients.size());
    m_keys.clear();
    m_keys.reserve(static_cast<std::size_t>(clients.size()));
    for (const Client &client : clients) {
        const QString id = client.id.value_or(QString());
        const auto held = m_byId.constFind(id);
        const bool same = !id.isEmpty() && held != m_byId.cend() && held->name == client.name
                          && held->phone == client.phoneNumber && held->email == client.email;
        ClientMatchKeys keys = same ? held->keys : ClientMatchKeys::of(client);
        m_keys.push_back(keys);
        if (!id.isEmpty())
            byId.insert(id, Held{client.name, client.phoneNumber, client.email, std::move(keys)});
    }
    m_byId = std::move(byId);
    return m_keys;
}

ClientsSummary ClientsSummary::of(const QList<Client> &clients)
{
    ClientsSummary summary;
    summary.total = static_cast<int>(clients.size());
    for (const Client &client : clients) {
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
