/*
 * Checks who is asking before an owner's deposit or withdrawal is recorded, and offers the
 * recorded ones as streams. Both recording calls meet in record(), which hands an accepted request
 * to the repository; the watch calls meet in watch(), which picks the repository's list by a
 * member pointer. The provider builds the service and keeps the objects it only points to alive.
 * The families at the end create their streams through that same service.
 */
#include "features/deposits/application/owner_transaction_service.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_auth.h"
#include "core/data/constant_delta_stream.h"
#include "core/data/mapped_delta_stream.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_repository_provider.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/employees/application/employee_providers.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_rules.h"

namespace norvale {

OwnerTransactionService::OwnerTransactionService(Services services) : m_services(std::move(services)) {}

QCoro::Task<void> OwnerTransactionService::recordDeposit(QString shopId, double amountIqd,
                                                         double amountInPrimaryCurrency, std::optional<QString> note)
{
    co_await record(std::move(shopId), amountIqd, amountInPrimaryCurrency, std::move(note), OwnerTransaction::kDeposit);
}

QCoro::Task<void> OwnerTransactionService::recordWithdrawal(QString shopId, double amountIqd,
                                                            double amountInPrimaryCurrency, std::optional<QString> note)
{
    co_await record(std::move(shopId), amountIqd, amountInPrimaryCurrency, std::move(note),
                    OwnerTransaction::kWithdrawal);
}

// The strings are taken by value because this is a coroutine: references to a caller's temporaries
// could dangle once it suspends.
QCoro::Task<void> OwnerTransactionService::record(QString shopId, double amountIqd, double amountInPrimaryCurrency,
                                                  std::optional<QString> note, QString type)
{
    // With no authentication object the user counts as signed out, so the request is refused
    // instead of a null pointer being followed.
    const std::optional<CloudUser> user = m_services.auth ? m_services.auth->currentUser() : std::nullopt;
    if (!user)
        throw AppError(kNotSignedIn);
    // The role is known only for the current shop; a missing source counts as unknown.
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    const EmployeeState employee = m_services.employee ? m_services.employee->employeeState() : EmployeeState::failed();
    // The shop id is compared before the role, because the role is resolved against the current
    // shop's state. If s1 is current and the request names s2, it is refused even for an account
    // that owns both. The first test also guards the dereference in the second.
    if (!shop.shop || shop.shop->id != shopId || resolveEmployeeRole(employee, user->uid, shop) != EmployeeRole::owner)
        throw AppError(kOwnerOnly);
    // This is the only wait in the method. The service must stay alive across it, since m_services
    // is used again afterwards. The user was copied beforehand, so the record carries the uid that
    // passed the checks.
    const std::optional<CashDrawerSession> session = co_await m_services.cash->getCurrentOpenSession(shopId);
    // The id is optional, so it is tested along with the open state; the next call dereferences
    // it.
    if (!session || !session->isOpen() || !session->id)
        throw AppError(kNoSession);
    // The repository call is not awaited and its returned record is dropped. An exception from it
    // ends this task and reaches whoever awaits it.
    m_services.repository->_recordTransaction(shopId, *session->id, user->uid, amountIqd, amountInPrimaryCurrency, note,
                                              type);
}

std::shared_ptr<OwnerTransactionService::Stream> OwnerTransactionService::watch(
    std::shared_ptr<OwnerTransactionRepository::Stream> (OwnerTransactionRepository::*list)(const QString &) const,
    const QString &shopId) const
{
    if (!m_services.auth || !m_services.auth->currentUser())
        return ConstantDeltaStream<QList<OwnerTransaction>>::create({});
    using Mapped = MappedDeltaStream<OwnerTransactionRepository::Stream, QList<OwnerTransaction>>;
    // The records pass through unchanged, so the order and limits of the repository's list hold
    // for the service's stream too.
    return Mapped::create(((*m_services.repository).*list)(shopId),
                          [](const QList<OwnerTransaction> &records) { return records; });
}

std::shared_ptr<OwnerTransactionService::Stream> OwnerTransactionService::watchWithdrawals(const QString &shopId) const
{
    return watch(&OwnerTransactionRepository::getWithdrawals, shopId);
}

std::shared_ptr<OwnerTransactionService::Stream> OwnerTransactionService::watchDeposits(const QString &shopId) const
{
    return watch(&OwnerTransactionRepository::getDeposits, shopId);
}

std::shared_ptr<OwnerTransactionService::Stream> OwnerTransactionService::watchRecentTransactions(
    const QString &shopId) const
{
    return watch(&OwnerTransactionRepository::getRecentTransactions, shopId);
}

const Provider<OwnerTransactionService> ownerTransactionServiceProvider{
    "ownerTransactionServiceProvider", [](ProviderContainer &c) {
        auto shop = c.read(shopControllerProvider);
        auto employee = c.read(currentEmployeeProvider);
        // The service gets a bare pointer to an object reached through this repository, which is
        // why the repository has to be held as well.
        std::shared_ptr<AuthRepository> auth = c.read(authRepositoryProvider);
        OwnerTransactionService::Services services{c.read(ownerTransactionRepositoryProvider), &auth->auth(),
                                                   c.read(cashDrawerRepositoryProvider), shop.get(), employee.get()};
        // The service holds shop and employee as QPointers, which own nothing. The deleter
        // captures the shared pointers instead, so shop, employee and auth live at least until the
        // service has been deleted.
        return std::shared_ptr<OwnerTransactionService>(new OwnerTransactionService(std::move(services)),
                                                        [shop, employee, auth](OwnerTransactionService *p) { delete p; });
    }};

const ProviderFamily<OwnerTransactionService::Stream, QString> withdrawalsProvider{
    "withdrawalsProvider", [](ProviderContainer &c, const QString &shopId) {
        return c.read(ownerTransactionServiceProvider)->watchWithdrawals(shopId);
    }};

const ProviderFamily<OwnerTransactionService::Stream, QString> depositsProvider{
    "depositsProvider", [](ProviderContainer &c, const QString &shopId) {
        return c.read(ownerTransactionServiceProvider)->watchDeposits(shopId);
    }};

const ProviderFamily<OwnerTransactionService::Stream, QString> recentTransactionsProvider{
    "recentTransactionsProvider", [](ProviderContainer &c, const QString &shopId) {
        return c.read(ownerTransactionServiceProvider)->watchRecentTransactions(shopId);
    }};

} // namespace norvale
