#include "features/reports/application/signed_movement_amount.h"

#include "features/cash_drawer/domain/cash_movement.h"

#include <cmath>

namespace norvale {

double signedMovementAmount(const CashMovement &movement)
{
    const double amount = std::abs(movement.amountInPrimaryCurrency);
    switch (movement.type) {
    case CashMovementType::salePayment:
    case CashMovementType::clientPayment:
    case CashMovementType::installmentPayment:
    case CashMovementType::ownerDeposit:
    case CashMovementType::cashIn:
        return amount;
    case CashMovementType::refundPayment:
    case CashMovementType::expensePayment:
    case CashMovementType::purchasePayment:
    case CashMovementType::salaryPayment:
    case CashMovementType::ownerWithdrawal:
    case CashMovementType::cashOut:
        return -amount;
    case CashMovementType::initial:
    case CashMovementType::cardSalePayment:
    case CashMovementType::refundToCard:
    case CashMovementType::bankDeposit:
    case CashMovementType::bankWithdrawal:
    case CashMovementType::other:
        return 0;
    }
    return 0;
}

} // namespace norvale
