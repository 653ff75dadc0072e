// The cart panel's dialogs: the client picker, the discounts, parking and the parked carts.

#include "features/pos/presentation/widgets/pos_cart_panel.h"

namespace norvale {

void PosCartPanel::_showSavedCarts() {}
void PosCartPanel::_showParkDialog() {}
void PosCartPanel::_quickPark() {}
void PosCartPanel::_pickCustomer() {}
void PosCartPanel::editLineDiscount(const CartItem &) {}
void PosCartPanel::editCartDiscount() {}

} // namespace norvale
