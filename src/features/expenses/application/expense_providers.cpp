/*
 * Wires the expense service to its collaborators and offers three cached views of expenses: the
 * records of a date range, their totals by category, and the totals by month of a year. Each view
 * reads the shared service and loads through it. The service in turn is given a callback that
 * invalidates all three views, so they are read again instead of showing old figures.
 */
#include "features/expenses/application/expense_providers.h"

#include "core/cloud/cloud_auth.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_repository_provider.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/employees/application/employee_providers.h"
#include "features/shop_setup/application/shop_controller.h"

namespace norvale {

void invalidateExpenseViews(ProviderContainer &container, const QString &)
{
    // The container drops a family whole: the signed-in account works in one shop at a time, so
    // the other members are at most a few windows read again.
    container.invalidate(expensesByDateRangeProvider);
    container.invalidate(expenseAnalyticsByCategoryProvider);
    container.invalidate(monthlyExpenseTotalsProvider);
}

// The last entry keeps the container by reference, so the container must outlive the service. The
// callback names views that themselves read this service, which is no cycle, since it runs only
// when called.
const Provider<ExpenseService> expenseServiceProvider{
    "expenseServiceProvider", [](ProviderContainer &c) {
        auto shop = c.read(shopControllerProvider);
        auto employee = c.read(currentEmployeeProvider);
        std::shared_ptr<AuthRepository> auth = c.read(authRepositoryProvider);
        ExpenseService::Services services{c.read(expenseRepositoryProvider),
                                          c.read(cashDrawerRepositoryProvider),
                                          &auth->auth(),
                                          shop.get(),
                                          employee.get(),
                                          [&c](const QString &shopId) { invalidateExpenseViews(c, shopId); }};
        // The service receives plain pointers to the auth, shop and employee objects. The deleter
        // holds their shared pointers, so all three live at least as long as the service and are
        // let go only after it is deleted.
        return std::shared_ptr<ExpenseService>(new ExpenseService(std::move(services)),
                                               [shop, employee, auth](ExpenseService *p) { delete p; });
    }};

// One value for each shop and date range. The loader copies the service pointer and the key,
// because it can run after this function has returned and the key reference is gone.
const ProviderFamily<AsyncProviderValue<QList<ExpenseRecord>>, ExpenseRangeKey> expensesByDateRangeProvider{
    "expensesByDateRangeProvider", [](ProviderContainer &c, const ExpenseRangeKey &key) {
        std::shared_ptr<ExpenseService> service = c.read(expenseServiceProvider);
        return std::make_shared<AsyncProviderValue<QList<ExpenseRecord>>>(
            [service, key] { return service->getExpenses(key.shopId, key.startDate, key.endDate); }, true);
    }};

const ProviderFamily<AsyncProviderValue<ExpenseRepository::CategoryTotals>, ExpenseRangeKey>
    expenseAnalyticsByCategoryProvider{
        "expenseAnalyticsByCategoryProvider", [](ProviderContainer &c, const ExpenseRangeKey &key) {
            std::shared_ptr<ExpenseService> service = c.read(expenseServiceProvider);
            return std::make_shared<AsyncProviderValue<ExpenseRepository::CategoryTotals>>(
                [service, key] { return service->getExpenseAnalyticsByCategory(key.shopId, key.startDate, key.endDate); },
                true);
        }};

// Keyed by shop and year instead of a date range, so one entry covers the whole year.
const ProviderFamily<AsyncProviderValue<ExpenseRepository::MonthTotals>, ExpenseYearKey> monthlyExpenseTotalsProvider{
    "monthlyExpenseTotalsProvider", [](ProviderContainer &c, const ExpenseYearKey &key) {
        std::shared_ptr<ExpenseService> service = c.read(expenseServiceProvider);
        return std::make_shared<AsyncProviderValue<ExpenseRepository::MonthTotals>>(
            [service, key] { return service->getMonthlyExpenseTotals(key.shopId, key.year); }, true);
    }};

} // namespace norvale
