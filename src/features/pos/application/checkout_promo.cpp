/*
 * Puts the stored discount behind a typed promo code on the cart and takes it off again,
 * publishing a fresh state as it goes. When the cart changes, that happens first, then
 * stateChanged, then cartDiscountChanged, so listeners find the cart already updated. The lookup
 * suspends, so isApplying turns away a second press and a shared flag tells the resumed code
 * whether the object still exists.
 */
#include "features/pos/application/checkout_promo.h"

#include "features/discounts/data/discount_repository.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/current_shop_id.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCheckoutPromo, "norvale.pos.checkout.promo")

namespace norvale {

CheckoutPromo::Services CheckoutPromo::Services::of(ProviderContainer &container)
{
    // The lambda shares ownership of the id holder and reads it at each call, so a shop switched
    // later is seen. The cart and discounts are borrowed as raw pointers.
    std::shared_ptr<CurrentShopId> shop = container.read(currentShopIdProvider);
    return Services{container.read(cartNotifierProvider).get(), container.read(discountRepositoryProvider).get(),
                    [shop] { return shop->value().value_or(QString()); }};
}

CheckoutPromo::CheckoutPromo(Services services, QObject *parent) : QObject(parent), m_services(std::move(services)) {}

CheckoutPromo::~CheckoutPromo() { *m_alive = false; }

void CheckoutPromo::setState(CheckoutPromoState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<void> CheckoutPromo::_applyPromoCode(QString code)
{
    const QString wanted = code.trimmed();
    const QString shopId = m_services.shopId ? m_services.shopId() : QString();
    if (wanted.isEmpty() || shopId.isEmpty() || m_state.isApplying)
        co_return;
    // A local copy, because after the wait the object, m_alive included, may be gone; the
    // destructor writes false into the same shared bool.
    const std::shared_ptr<bool> alive = m_alive;
    const double subtotal = m_services.cart->state().grandTotalIqd();
    CheckoutPromoState busy = m_state;
    busy.isApplying = true;
    setState(busy);

    std::optional<Discount> found;
    bool failed = false;
    try {
        found = co_await m_services.discounts->findByPromoCode(shopId, wanted, subtotal);
    } catch (const std::exception &e) {
        qCWarning(lcCheckoutPromo) << "looking up a promo code failed:" << e.what();
        failed = true;
    }
    if (!*alive)
        co_return;

    // Copied afresh after the wait: starting from busy would undo a _removePromoCode that ran
    // during the lookup.
    CheckoutPromoState next = m_state;
    next.isApplying = false;
    if (failed) {
        next.promoError = kLookupFailed;
        setState(next);
        co_return;
    }
    if (!found) {
        next.promoError = kNoSuchCode;
        next.promoApplied = false;
        setState(next);
        co_return;
    }
    // The record goes on the cart as stored; on the cart it stands for the whole cart even when
    // the shop stored it for a line.
    m_services.cart->applyCartDiscount(*found);
    next.promoApplied = true;
    next.appliedPromoLabel = found->label;
    next.promoError.reset();
    setState(next);
    Q_EMIT cartDiscountChanged();
}

void CheckoutPromo::_removePromoCode()
{
    m_services.cart->removeCartDiscount();
    CheckoutPromoState next = m_state;
    next.promoApplied = false;
    next.appliedPromoLabel.reset();
    next.promoError.reset();
    setState(next);
    Q_EMIT cartDiscountChanged();
}

} // namespace norvale
