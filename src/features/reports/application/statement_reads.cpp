/*
 * Wraps two repositories' date-range reads as plain functions, each holding a share of its
 * repository so that it stays usable wherever the function is passed.
 */
#include "features/reports/application/statement_reads.h"

#include "features/installments/data/installment_repository.h"
#include "features/online_store/data/online_orders_repository.h"

namespace norvale {

namespace {

// The repository comes by value because a coroutine keeps its parameters in its own frame: it
// stays alive while the read waits, even if the function that started it is gone.
QCoro::Task<QList<InstallmentPayment>> paymentsFrom(std::shared_ptr<InstallmentRepository> repository, QString shopId,
                                                   Timestamp start, Timestamp end)
{
    co_return co_await repository->getPaymentsForDateRange(std::move(shopId), start, end);
}

QCoro::Task<QList<OnlineOrder>> ordersFrom(std::shared_ptr<OnlineOrdersRepository> repository, QString shopId,
                                           Timestamp start, Timestamp end)
{
    co_return co_await repository->getOrdersByDateRange(std::move(shopId), start, end);
}

} // namespace

InstallmentPaymentsRead installmentPaymentsOf(std::shared_ptr<InstallmentRepository> repository)
{
    // Not a coroutine itself, since a coroutine lambda would reach its captures through a closure
    // that may die before the read ends.
    return [repository](QString shopId, Timestamp start, Timestamp end) {
        return paymentsFrom(repository, std::move(shopId), start, end);
    };
}

OnlineOrdersRead onlineOrdersOf(std::shared_ptr<OnlineOrdersRepository> repository)
{
    return [repository](QString shopId, Timestamp start, Timestamp end) {
        return ordersFrom(repository, std::move(shopId), start, end);
    };
}

} // namespace norvale
