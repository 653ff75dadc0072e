#pragma once

#include "features/clients/domain/client.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

namespace norvale {

// What the client management screen's search compares of one client: the name and the e-mail in
// lower case, and the phone's key (its canonical form, else its digits; empty without a phone).
// The second phone is not searched.
struct ClientMatchKeys {
    QString name;
    QString email;
    QString phone;
    static ClientMatchKeys of(const Client &client);
};

// The client management screen's search and type filter. The text is taken as typed: a blank at
// either end counts against the name and the e-mail, while the phone side compares digits only, so
// letters never match a phone.
class ClientListFilter {
public:
    ClientListFilter(QString query, std::optional<ClientType> type);

    bool passes(const Client &client, const ClientMatchKeys &keys) const;
    // The clients that pass, in their order; `keys` aligned with them.
    QList<Client> apply(const QList<Client> &clients, const std::vector<ClientMatchKeys> &keys) const;

    const QString &query() const { return m_query; }
    const std::optional<ClientType> &type() const { return m_type; }

private:
    QString m_query;
    QString m_lowered;
    // The text's phone key; empty when it holds no digit.
    QString m_phone;
    std::optional<ClientType> m_type;
};

// The keys of a list of clients, aligned with it; a client keeps the keys made for it until its
// name, phone or e-mail changes, so a list that follows the store re-keys only what changed, and
// the same list asked again (a new search over it) costs nothing.
class ClientMatchIndex {
public:
    const std::vector<ClientMatchKeys> &keysFor(const QList<Client> &clients);

private:
    static bool sameKeys(const Client &a, const Client &b);

    // The list the keys were made for, shared with its holder.
    QList<Client> m_clients;
    std::vector<ClientMatchKeys> m_keys;
};

// The figures over the clients shown: how many, how many owe (a debt above 0) and what they owe.
struct ClientsSummary {
    int total = 0;
    int owing = 0;
    double totalDebt = 0;
    static ClientsSummary of(const QList<Client> &clients);
};

// The spreadsheet of the shop's clients: the headers and one row per client in the list's order.
// An absent text is written "-", an empty one stays empty; the debt is a number.
struct ClientSpreadsheet {
    static QStringList headers();
    static QList<QVariantList> rows(const QList<Client> &clients);
};

} // namespace norvale
