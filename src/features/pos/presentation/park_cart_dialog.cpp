#include "features/pos/presentation/park_cart_dialog.h"

#include "features/pos/application/cart_notifier.h"

namespace norvale {

ParkCartDialog::ParkCartDialog(CartNotifier &cart, QString shopId, QWidget *parent)
    : QDialog(parent), m_cart(cart), m_shopId(std::move(shopId))
{
}

void ParkCartDialog::submit() {}

bool showParkCartDialog(QWidget *parent, CartNotifier &cart, const QString &shopId)
{
    ParkCartDialog dialog(cart, shopId, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool parkCartQuickly(QWidget *, CartNotifier &, const QString &) { return false; }

} // namespace norvale
