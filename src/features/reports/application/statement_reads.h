#pragma once

#include "core/base/timestamp.h"
#include "features/installments/domain/installment_payment.h"
#include "features/online_store/domain/online_order.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

class InstallmentRepository;
class OnlineOrdersRepository;

// The repositories' reads the statements take as functions, so a statement can be shown what a
// failing read does to it.
using InstallmentPaymentsRead =
    std::function<QCoro::Task<QList<InstallmentPayment>>(QString shopId, Timestamp start, Timestamp end)>;
using OnlineOrdersRead = std::function<QCoro::Task<QList<OnlineOrder>>(QString shopId, Timestamp start, Timestamp end)>;

InstallmentPaymentsRead installmentPaymentsOf(std::shared_ptr<InstallmentRepository> repository);
// One query of the period's orders, newest first.
OnlineOrdersRead onlineOrdersOf(std::shared_ptr<OnlineOrdersRepository> repository);

} // namespace norvale
