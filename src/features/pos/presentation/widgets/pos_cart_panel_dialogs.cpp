// The cart panel's dialogs: the client picker, the line and cart discounts, parking and the
// parked carts. Each opens window-modal over the panel's window without blocking the event loop
// and deletes itself on close; what a dialog acts on after the panel went is guarded.

#include "features/pos/presentation/widgets/pos_cart_panel.h"

#include "features/pos/application/cart_notifier.h"
#include "features/pos/presentation/park_cart_dialog.h"
#include "features/pos/presentation/quick_discount_dialog.h"
#include "features/pos/presentation/saved_carts_dialog.h"
#include "features/pos/presentation/select_client_dialog.h"

#include <QPointer>

namespace norvale {

namespace {

template<typename Dialog>
void openOver(Dialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    static_cast<QDialog *>(dialog)->open();
}

} // namespace

void PosCartPanel::_showSavedCarts()
{
    openOver(new SavedCartsDialog(m_container, m_shop.id, {}, this));
}

void PosCartPanel::_showParkDialog()
{
    openOver(new ParkCartDialog(*m_cart, m_shop.id, this));
}

void PosCartPanel::_quickPark()
{
    parkCartQuickly(this, *m_cart, m_shop.id);
}

void PosCartPanel::_pickCustomer()
{
    // The picker writes its choice into the sale's client itself; closed without one it leaves
    // the client as it was.
    openOver(new SelectClientDialog(m_container, SelectClientOptions::forSale(), this));
}

void PosCartPanel::editLineDiscount(const CartItem &item)
{
    // Only this line: a discount given on one variant line leaves its sibling sizes alone. The
    // dialog gets the line's unit price so a fixed amount above it is refused, not clamped.
    QPointer<CartNotifier> cart(m_cart.get());
    const CartItem line = item;
    openOver(new QuickDiscountDialog(
        m_container, false,
        [cart, line](std::optional<Discount> discount) {
            if (!cart)
                return;
            if (discount)
                cart->applyDiscount(line.productId, line.selectedPriceTier, line.selectedCurrency, line.variantId,
                                    *discount);
            else
                cart->removeDiscount(line.productId, line.selectedPriceTier, line.selectedCurrency, line.variantId);
        },
        item.unitPrice(), this));
}

void PosCartPanel::editCartDiscount()
{
    QPointer<CartNotifier> cart(m_cart.get());
    openOver(new QuickDiscountDialog(
        m_container, true,
        [cart](std::optional<Discount> discount) {
            if (!cart)
                return;
            if (discount)
                cart->applyCartDiscount(*discount);
            else
                cart->removeCartDiscount();
        },
        std::nullopt, this));
}

} // namespace norvale
