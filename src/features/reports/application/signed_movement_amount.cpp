/*
 * Gives a drawer movement its signed amount in two steps: the type alone picks a direction, then
 * the magnitude of the stored amount is multiplied by it.
 */
#include "features/reports/application/signed_movement_amount.h"

#include <cmath>

namespace norvale {

int cashDirectionOf(CashMovementType type)
{
    switch (type) {
    case CashMovementType::salePayment:
    case CashMovementType::clientPayment:
    case CashMovementType::installmentPayment:
    case CashMovementType::ownerDeposit:
    case CashMovementType::cashIn:
        return 1;
    case CashMovementType::refundPayment:
    case CashMovementType::expensePayment:
    case CashMovementType::purchasePayment:
    case CashMovementType::salaryPayment:
    case CashMovementType::ownerWithdrawal:
    case CashMovementType::cashOut:
        return -1;
    case CashMovementType::initial:
    case CashMovementType::cardSalePayment:
    case CashMovementType::refundToCard:
    case CashMovementType::bankDeposit:
    case CashMovementType::bankWithdrawal:
    case CashMovementType::other:
        return 0;
    }
    // Reached only by a value that is none of the enumerators above; it counts as no cash moved.
    return 0;
}

double signedMovementAmount(const CashMovement &movement)
{
    const int direction = cashDirectionOf(movement.type);
    // A stored -5,000 gives -1 × 5,000 = -5,000 for `refundPayment` and +5,000 for `cashIn`.
    return direction == 0 ? 0.0 : direction * std::abs(movement.amountInPrimaryCurrency);
}

} // namespace norvale
