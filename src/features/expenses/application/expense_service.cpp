/*
 * Records an expense as a cash movement plus an expense record inside one saga, and passes three
 * kinds of read on to the expense repository. A recording first settles who is asking, then finds
 * the shop's open drawer session, then checks the amount, and only after that builds the two
 * records. Both records share the user id, session id, amounts and clock reading, so they agree
 * with each other. The recorded callback comes last, once the commit has returned.
 */
#include "features/expenses/application/expense_service.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_auth.h"
#include "core/data/saga_scope.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "shared/features/access_rules.h"

using namespace Qt::StringLiterals;

namespace norvale {

ExpenseService::ExpenseService(Services services) : m_services(std::move(services)) {}

QString ExpenseService::requireRecorder(const QString &shopId) const
{
    // A missing sign-in source gives no user, so it is refused in the same way as a signed-out
    // account.
    const std::optional<CloudUser> user = m_services.auth ? m_services.auth->currentUser() : std::nullopt;
    if (!user)
        throw AppError(kNotAllowed);
    // The role is known only for the current shop; a missing source counts as unknown.
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    // The role resolved below belongs to the current shop, so a manager of shop A who passes the
    // id of shop B must be turned away here.
    if (!shop.shop || shop.shop->id != shopId)
        throw AppError(kNotAllowed);
    const EmployeeState employee = m_services.employee ? m_services.employee->employeeState() : EmployeeState::failed();
    const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, user->uid, shop);
    // An empty optional differs from both roles, so an unresolved role is refused by this same
    // test.
    if (role != EmployeeRole::owner && role != EmployeeRole::manager)
        throw AppError(kNotAllowed);
    return user->uid;
}

QCoro::Task<void> ExpenseService::recordExpense(ExpenseCategory category, QString description, QString shopId,
                                                double amountIqd)
{
    co_await recordExpense(category, std::move(description), std::move(shopId), amountIqd, ExpenseRecordingOptions());
}

QCoro::Task<void> ExpenseService::recordExpense(ExpenseCategory category, QString description, QString shopId,
                                                double amountIqd, ExpenseRecordingOptions options)
{
    // With amountIqd 13000 and a primary amount of 10, amount is 10, and that is what the check
    // below tests; with no primary amount it is 13000.
    const double amount = options.amountInPrimaryCurrency.value_or(amountIqd);
    const QString userId = requireRecorder(shopId);
    const std::optional<CashDrawerSession> session = co_await m_services.cash->getCurrentOpenSession(shopId);
    // The id is dereferenced below to link both records to the session, so a session without one
    // counts as none.
    if (!session || !session->isOpen() || !session->id)
        throw AppError(kNoSession);
    // Also refuses an amount that is not a number.
    if (!(amount > 0))
        throw AppError(kAmountNotPositive);

    ExpenseRepository &repository = *m_services.repository;
    // One reading of the clock for both records, kept to the microsecond the stored text holds.
    const Timestamp now = Timestamp::fromMicros(repository.clock().now().toMicros());
    const QString sessionId = *session->id;
    const CashMovement movement = CashMovement::create({.shopId = shopId,
                                                        .sessionId = sessionId,
                                                        .employeeId = userId,
                                                        .type = CashMovementType::expensePayment,
                                                        .amountIqd = amountIqd,
                                                        .amountUsd = 0,
                                                        .amountInPrimaryCurrency = amount,
                                                        .reason = description,
                                                        .createdAt = now});
    ExpenseRecord expense;
    expense.id = repository.newExpenseId();
    expense.amountIqd = amountIqd;
    expense.amountInPrimaryCurrency = amount;
    expense.sessionId = sessionId;
    expense.description = description;
    expense.category = category;
    expense.expenseType = ExpenseType::general;
    expense.userId = userId;
    expense.shopId = shopId;
    // A chosen date moves only the expense: entered on 5 May for 3 May, it is listed under 3 May,
    // while createdAt and the cash movement stay on 5 May.
    expense.date = options.date ? Timestamp::fromMicros(options.date->toMicros()) : now;
    expense.createdAt = now;
    expense.isRecurring = options.isRecurring;
    expense.attachmentUrl = options.attachmentUrl;

    // The id is generated before this point because it names the saga; createExpense then finds it
    // set and keeps it.
    SagaScope saga = repository.beginSaga(u"expense_"_s + expense.id);
    // Given the saga, this call and the next only add steps to it. If either throws, commit is not
    // reached and the callback is not told.
    m_services.cash->recordCashMovement(movement, sessionId, shopId, &saga);
    repository.createExpense(shopId, expense, &saga);
    saga.commit();
    if (m_services.recorded)
        m_services.recorded(shopId);
}

// The shop id is taken by value, so the coroutine holds its own copy while it waits for the
// repository.
QCoro::Task<QList<ExpenseRecord>> ExpenseService::getExpenses(QString shopId, Timestamp startDate,
                                                              Timestamp endDate) const
{
    co_return co_await m_services.repository->getExpensesByDateRange(shopId, startDate, endDate);
}

QCoro::Task<ExpenseRepository::CategoryTotals> ExpenseService::getExpenseAnalyticsByCategory(QString shopId,
                                                                                             Timestamp startDate,
                                                                                             Timestamp endDate) const
{
    co_return co_await m_services.repository->getTotalExpensesByCategory(shopId, startDate, endDate);
}

QCoro::Task<ExpenseRepository::MonthTotals> ExpenseService::getMonthlyExpenseTotals(QString shopId, int year) const
{
    co_return co_await m_services.repository->getMonthlyExpenseTotals(shopId, year);
}

} // namespace norvale
