#pragma once

#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "shared/features/employee_role.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class ClientRepository;

// The client operations of the screens and the assistant, always for the current shop (never one
// the caller names): adding, editing and deleting clients and taking a client's payment, capped at
// the debt. Deleting is for owners and managers only, whatever a screen shows; the role is the
// signed-in account's in the current shop, and while it is not known nobody may.
class ClientController final : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoShop = QStringLiteral("Shop ID not available. Cannot perform client operation.");
    static inline const QString kOtherShop = QStringLiteral("Client does not belong to the current shop.");
    static inline const QString kNotAllowedToDelete = QStringLiteral("ما عندك صلاحية لحذف العملاء");
    static inline const QString kDefaultEmployeeName = QStringLiteral("موظف");

    // The signed-in account as the controller needs it.
    struct Account {
        QString uid;
        QString displayName;  // empty when the account has none
    };

    struct Services {
        std::shared_ptr<ClientRepository> repository;
        QPointer<CurrentShopSource> shop;
        QPointer<CurrentEmployeeSource> employee;
        // None while nobody is signed in.
        std::function<std::optional<Account>()> account;
        // Rebuilds the shop's client list from a new stream after a deletion.
        std::function<void()> clientsChanged;
    };

    explicit ClientController(Services services, QObject *parent = nullptr);

    // The new client's id under the current shop (a record naming another shop is stored under
    // the current one), or none when storing failed; without a shop, kNoShop.
    std::optional<QString> addClient(const Client &client);
    // kOtherShop, with nothing written, for a client of another shop.
    void updateClient(const Client &client);
    // kNotAllowedToDelete unless the account is the shop's owner or a manager.
    QCoro::Task<void> deleteClient(QString clientId);
    // Takes at most the client's stored debt, in dinars, with a cash movement, booked by the
    // account's display name (else "موظف"). Answers the amount recorded, for the dialog to say.
    QCoro::Task<double> recordPayment(QString clientId, std::optional<QString> notes, double amount);

    QString _getCurrentShopId() const;
    // Whether the role may delete clients: an owner or a manager.
    static bool mayDeleteClients(std::optional<EmployeeRole> role);

private:
    Services m_services;
};

// Over the container's client repository, shop controller, signed-in account's employee record,
// sign-in and the shop's client list.
extern const Provider<ClientController> clientControllerProvider;

} // namespace norvale
