/*
 * Runs the client operations against the current shop and leaves the storing to the repository.
 * Each operation first resolves the shop through _getCurrentShopId, which throws before anything
 * is written when there is none. Adding moves a record to that shop, updating refuses one from
 * elsewhere, and deleting also checks the role. The provider at the end wires in the shop,
 * employee, sign-in and client list.
 */
#include "features/clients/application/client_controller.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "features/clients/application/client_providers.h"
#include "features/clients/data/client_repository.h"
#include "features/employees/application/employee_providers.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_rules.h"
#include "shared/features/current_shop_source_provider.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcClientController, "norvale.clients.controller")

namespace norvale {

ClientController::ClientController(Services services, QObject *parent) : QObject(parent), m_services(std::move(services))
{
}

bool ClientController::mayDeleteClients(std::optional<EmployeeRole> role)
{
    // Comparing an empty optional with a value gives false, so an unknown role may not delete.
    return role == EmployeeRole::owner || role == EmployeeRole::manager;
}

QString ClientController::_getCurrentShopId() const
{
    const std::optional<QString> shop = currentShopId(m_services.shop.data());
    // An empty id counts as no shop, so the returned id is never empty.
    if (!shop || shop->isEmpty())
        throw AppError(kNoShop);
    return *shop;
}

std::optional<QString> ClientController::addClient(const Client &client)
{
    // Resolved outside the try block: a missing shop throws to the caller, and only a failure in
    // the repository becomes an empty result.
    const QString shopId = _getCurrentShopId();
    const Client stored = client.shopId == shopId ? client : client.copyWith({.shopId = shopId});
    try {
        return m_services.repository->addClient(stored);
    } catch (const std::exception &e) {
        qCWarning(lcClientController) << "client not added:" << e.what();
        return std::nullopt;
    }
}

void ClientController::updateClient(const Client &client)
{
    const QString shopId = _getCurrentShopId();
    // Unlike addClient, this refuses another shop's record instead of rewriting its shop id.
    // Repository errors are not caught here and reach the caller.
    if (client.shopId != shopId)
        throw AppError(kOtherShop);
    m_services.repository->updateClient(client);
}

// The id is taken by value because the coroutine must own it across the await. Errors thrown
// inside, including the refusal, are held in the task and surface when it is awaited, not at the
// call.
QCoro::Task<void> ClientController::deleteClient(QString clientId)
{
    const QString shopId = _getCurrentShopId();
    // A missing source counts as unknown: the least rights.
    const EmployeeState employee = m_services.employee ? m_services.employee->employeeState() : EmployeeState::failed();
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    // Calling an empty std::function would throw, so an unset callback is treated as nobody signed
    // in.
    const std::optional<Account> account = m_services.account ? m_services.account() : std::nullopt;
    const std::optional<QString> accountId = account ? std::optional<QString>(account->uid) : std::nullopt;
    if (!mayDeleteClients(resolveEmployeeRole(employee, accountId, shop)))
        throw AppError(kNotAllowedToDelete);
    co_await m_services.repository->deleteClient(shopId, clientId);
    // Reached only when the deletion did not throw, so a failed one leaves the list as it is. This
    // reads a member after the await, so the controller must still exist by then.
    if (m_services.clientsChanged)
        m_services.clientsChanged();
}

QCoro::Task<double> ClientController::recordPayment(QString clientId, std::optional<QString> notes, double amount)
{
    const QString shopId = _getCurrentShopId();
    // Having no account is no error here; the payment is then booked under the default name.
    const std::optional<Account> account = m_services.account ? m_services.account() : std::nullopt;
    const QString employeeName = account && !account->displayName.isEmpty() ? account->displayName : kDefaultEmployeeName;
    ClientRepository::PaymentRequest request;
    request.clientId = clientId;
    request.shopId = shopId;
    request.amount = amount;
    request.currency = u"IQD"_s;
    request.notes = notes;
    request.employeeName = employeeName;
    // The repository takes at most the debt, and says how much it took.
    const ClientRepository::RecordedPayment recorded = co_await m_services.repository->recordPayment(request);
    // May be lower than the amount passed in: 50000 offered against a debt of 30000 answers at
    // most 30000.
    co_return recorded.amount;
}

const Provider<ClientController> clientControllerProvider{"clientControllerProvider", [](ProviderContainer &c) {
    auto shop = c.read(shopControllerProvider);
    auto employee = c.read(currentEmployeeProvider);
    auto auth = c.read(firebaseAuthProvider);
    auto base = c.read(_baseClientsProvider);
    ClientController::Services services{
        c.read(clientRepositoryProvider), shop.get(), employee.get(),
        [auth]() -> std::optional<ClientController::Account> {
            // Asked anew on each call, so a sign-in or sign-out after construction counts from the
            // next operation on.
            const std::optional<CloudUser> user = auth->currentUser();
            if (!user)
                return std::nullopt;
            return ClientController::Account{user->uid, user->displayName};
        },
        [base] { base->rebuild(); }};
    // Services holds the shop and employee sources through QPointers, which own nothing. Capturing
    // the shared pointers in the deleter keeps both sources alive at least as long as the
    // controller; the lambdas above do the same for the sign-in and the client list.
    return std::shared_ptr<ClientController>(new ClientController(std::move(services)),
                                             [shop, employee](ClientController *p) { delete p; });
}};

} // namespace norvale
