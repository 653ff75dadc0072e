#pragma once

#include "features/clients/domain/client.h"

#include <QAbstractListModel>
#include <QList>

namespace norvale {

// The clients the management screen shows, one row each, in the filtered list's order. A new list
// with the same clients in the same order only repaints the rows that changed (a payment, an
// edit), so the view keeps its place; any other change resets the rows.
class ClientListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // The text in the avatar: the name's first letter, "?" for a blank name, empty for the
        // types shown by an icon.
        AvatarTextRole = Qt::UserRole + 1,
        // The debt as the card shows it, empty when the client owes nothing.
        DebtTextRole,
        PhoneRole,
        // The type's chip label, empty for a normal client.
        TypeLabelRole,
    };

    using QAbstractListModel::QAbstractListModel;

    void setClients(QList<Client> clients);
    const QList<Client> &clients() const { return m_clients; }
    const Client &clientAt(int row) const { return m_clients.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    static QString avatarText(const Client &client);
    // "#,##0" followed by " د.ع".
    static QString debtText(double debt);
    static QString typeLabel(ClientType type);

private:
    QList<Client> m_clients;
};

} // namespace norvale
