#pragma once

namespace norvale {

struct CashMovement;

// A drawer movement's effect on the cash the drawer holds, in dinars: its amount's magnitude with
// the sign its type gives. Sales, client and instalment payments, deposits and cash put in add;
// refunds, expenses, supplier payments, salaries, withdrawals and cash taken out subtract; the
// opening float, card takings and refunds, bank moves and anything else pass no cash and count 0.
// The magnitude is taken because the type alone says which way the cash went: a movement stored
// with a negative amount counts once, in its type's direction.
double signedMovementAmount(const CashMovement &movement);

} // namespace norvale
