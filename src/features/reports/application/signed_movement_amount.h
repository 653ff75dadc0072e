#pragma once

#include "features/cash_drawer/domain/cash_movement.h"

namespace norvale {

// How a drawer movement moves the cash on hand in the statements: +1 for cash that came in, -1 for
// cash that went out, 0 for what never passed through the drawer (the opening float, card
// payments and refunds, bank transfers, unclassified movements).
int cashDirectionOf(CashMovementType type);

// The movement's primary-currency amount with the sign of its type. The stored sign is not read:
// a cash-out written as -5,000 still lowers the cash by 5,000, because only the type says which
// way the money went.
double signedMovementAmount(const CashMovement &movement);

} // namespace norvale
