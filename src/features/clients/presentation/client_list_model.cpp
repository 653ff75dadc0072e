/*
 * Holds the client list behind the cards and decides how much of the view a new list disturbs.
 * setClients() compares the ids row by row, then either resets the model or swaps the list and
 * reports the rows whose painted fields differ. The static text helpers serve both data() and the
 * card delegate, so both show the same wording.
 */
#include "features/clients/presentation/client_list_model.h"

#include "features/clients/presentation/statement_canvas.h"
#include "shared/utils/number_text.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// What a card paints of a client; a change elsewhere (the notes, the dates) needs no repaint.
bool sameCard(const Client &a, const Client &b)
{
    // A field newly painted on the card must be compared here as well, or its changes will not
    // trigger a repaint.
    return a.name == b.name && a.clientType == b.clientType && a.phoneNumber == b.phoneNumber
           && a.debtInPrimaryCurrency == b.debtInPrimaryCurrency;
}

} // namespace

void ClientListModel::setClients(QList<Client> clients)
{
    bool sameRows = clients.size() == m_clients.size();
    // The loop stops at the first difference, and unequal sizes skip it, so at(i) stays in range
    // on both lists. The same clients in another order count as different rows.
    for (qsizetype i = 0; sameRows && i < clients.size(); ++i)
        sameRows = clients.at(i).id == m_clients.at(i).id;
    if (!sameRows) {
        beginResetModel();
        m_clients = std::move(clients);
        endResetModel();
        return;
    }
    QList<int> changed;
    for (qsizetype i = 0; i < clients.size(); ++i) {
        if (!sameCard(clients.at(i), m_clients.at(i)))
            changed.append(static_cast<int>(i));
    }
    // The differences are collected while the old list still exists, and the signals follow the
    // swap so that listeners read the new values. The list is replaced even when no row is
    // reported, so clientAt() also returns changed notes.
    m_clients = std::move(clients);
    for (const int row : std::as_const(changed))
        Q_EMIT dataChanged(index(row), index(row));
}

int ClientListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(m_clients.size());
}

QVariant ClientListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_clients.size())
        return {};
    const Client &client = m_clients.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return client.name;
    case AvatarTextRole:
        return avatarText(client);
    case DebtTextRole:
        return client.debtInPrimaryCurrency > 0 ? debtText(client.debtInPrimaryCurrency) : QString();
    case PhoneRole:
        return client.phoneNumber.value_or(QString());
    case TypeLabelRole:
        return typeLabel(client.clientType);
    default:
        return {};
    }
}

QString ClientListModel::avatarText(const Client &client)
{
    if (client.clientType != ClientType::normal)
        return {};
    // Trimming first makes " ali" give "A", and a name of only spaces gives "?".
    const QString name = client.name.trimmed();
    return name.isEmpty() ? u"?"_s : name.left(1).toUpper();
}

QString ClientListModel::debtText(double debt)
{
    // Formats whatever it is given, zero included; data() and the delegate check for a positive
    // debt before calling it.
    return number_text::wholeGrouped(debt) + u" د.ع"_s;
}

QString ClientListModel::typeLabel(ClientType type)
{
    // A normal client's card carries no label.
    return type == ClientType::normal ? QString() : StatementCanvas::typeLabel(type);
}

} // namespace norvale
