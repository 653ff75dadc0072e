#include "features/pos/application/checkout_loyalty.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/providers/clock_provider.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/current_shop_id.h"
#include "features/pos/application/selected_client.h"
#include "shared/utils/number_text.h"

#include <QLoggingCategory>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCheckoutLoyalty, "norvale.pos.checkout.loyalty")

namespace norvale {

namespace {

// Points worth at most `room` dinars at `dinarPerPoint` each. The quotient is corrected by one
// either way, so 18000 / 0.1 gives 180000 points although the division lands just below it.
int pointsWithin(double room, double dinarPerPoint)
{
    if (!(room > 0) || !(dinarPerPoint > 0) || !std::isfinite(room))
        return 0;
    constexpr double kMost = 2'000'000'000;
    double points = std::floor(std::min(room / dinarPerPoint, kMost));
    if ((points + 1) * dinarPerPoint <= room * (1 + 1e-12))
        points += 1;
    while (points > 0 && points * dinarPerPoint > room * (1 + 1e-12))
        points -= 1;
    return static_cast<int>(points);
}

QString minimumNote(int minimum) { return u" (الحد الأدنى: "_s + QString::number(minimum) + u")"_s; }

} // namespace

Discount loyaltyRedemptionDiscount(int points, double value, const QString &shopId, const Clock &clock)
{
    Discount discount = Discount::fixedAmount(true, u"استبدال "_s + QString::number(points) + u" نقطة ولاء"_s,
                                              std::nullopt, shopId, value, clock);
    discount.id = u"loyalty_redeem_"_s + QString::number(discount.createdAt.toMillis());
    return discount;
}

CheckoutLoyalty::Services CheckoutLoyalty::Services::of(ProviderContainer &container)
{
    std::shared_ptr<CurrentShopId> shop = container.read(currentShopIdProvider);
    return Services{container.read(cartNotifierProvider).get(), container.read(loyaltyControllerProvider).get(),
                    container.read(selectedClientProvider), [shop] { return shop->value().value_or(QString()); },
                    container.read(clockProvider).get()};
}

CheckoutLoyalty::CheckoutLoyalty(Services services, QObject *parent) : QObject(parent), m_services(std::move(services))
{
    connect(m_services.selectedClient.get(), &SelectedClient::changed, this, &CheckoutLoyalty::followClient);
    // The cashier usually picks the client in the cart panel, before the checkout opens: that
    // client is followed at once, as if chosen now.
    followClient();
}

CheckoutLoyalty::~CheckoutLoyalty() { *m_alive = false; }

void CheckoutLoyalty::setState(CheckoutLoyaltyState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void CheckoutLoyalty::followClient()
{
    const std::optional<Client> &client = m_services.selectedClient->value();
    const QString id = client ? client->id.value_or(QString()) : QString();
    if (id == m_clientId)
        return;
    m_clientId = id;
    const QString shopId = m_services.shopId ? m_services.shopId() : QString();
    if (!id.isEmpty() && !shopId.isEmpty()) {
        startDetached(_loadLoyaltyAccount(shopId, id), u"loading the checkout's loyalty account"_s);
        return;
    }
    // No client (or no shop to look him up in): the previous client's points are not shown for
    // him, and a load still running is not shown either.
    ++m_load;
    setState(CheckoutLoyaltyState{});
}

QCoro::Task<void> CheckoutLoyalty::_loadLoyaltyAccount(QString shopId, QString clientId)
{
    const std::shared_ptr<bool> alive = m_alive;
    const quint64 load = ++m_load;
    // The previous client's account goes at once: it is never offered for this one.
    CheckoutLoyaltyState loading;
    loading.isLoadingLoyalty = true;
    setState(loading);

    // Both calls catch their own failures: a programme that can't be read stays as held, an
    // account that can't be read is none.
    co_await m_services.loyalty->loadProgram(shopId);
    if (!*alive)
        co_return;
    std::optional<LoyaltyAccount> account = co_await m_services.loyalty->getClientAccount(shopId, clientId);
    if (!*alive || load != m_load)
        co_return;
    CheckoutLoyaltyState next;
    if (account) {
        next.spendablePoints = m_services.loyalty->spendablePoints(shopId, *account);
        next.loyaltyAccount = std::move(account);
    }
    setState(next);
}

int CheckoutLoyalty::redeemablePoints() const
{
    const std::optional<LoyaltyProgram> &program = m_services.loyalty->state().program;
    if (!program || !m_state.loyaltyAccount)
        return 0;
    const int byValue = pointsWithin(m_services.cart->state().subtotalIqd(), program->dinarPerPoint);
    return std::max(0, std::min(m_state.spendablePoints, byValue));
}

QCoro::Task<void> CheckoutLoyalty::_redeemLoyaltyPoints(QString shopId, QString clientId)
{
    const std::optional<LoyaltyProgram> program = m_services.loyalty->state().program;
    if (!m_state.loyaltyAccount || !program || !program->isActive || m_redeeming)
        co_return;
    const int minimum = program->minPointsToRedeem;
    if (m_state.spendablePoints < minimum) {
        Q_EMIT message(u"النقاط غير كافية للاستبدال"_s + minimumNote(minimum), Tone::warning);
        co_return;
    }
    if (!(m_services.cart->state().subtotalIqd() > 0)) {
        Q_EMIT message(u"لا يمكن الاستبدال: السلة ما بيها منتجات بالدينار"_s, Tone::warning);
        co_return;
    }
    const int points = redeemablePoints();
    if (points < minimum || points <= 0) {
        Q_EMIT message(u"مبلغ السلة بالدينار أقل من قيمة الحد الأدنى للاستبدال"_s + minimumNote(minimum), Tone::warning);
        co_return;
    }

    const std::shared_ptr<bool> alive = m_alive;
    m_redeeming = true;
    const std::optional<LoyaltyRedemption> reserved =
        co_await m_services.loyalty->reserveRedemption(clientId, points, shopId);
    if (!*alive)
        co_return;
    m_redeeming = false;
    // Refused (the balance changed on another till, the programme went away): nothing to tell.
    if (!reserved)
        co_return;
    // Lines taken off while the account was checked: the points would be worth more than the
    // cart can take off, and they are not spent for nothing.
    if (reserved->value > m_services.cart->state().subtotalIqd() * (1 + 1e-12)) {
        qCInfo(lcCheckoutLoyalty) << "the cart shrank below the redemption's value; nothing redeemed";
        co_return;
    }
    m_services.cart->applyLoyaltyRedemption(
        *reserved, loyaltyRedemptionDiscount(reserved->points, reserved->value, shopId,
                                             m_services.clock ? *m_services.clock : Clock::system()));
    CheckoutLoyaltyState next = m_state;
    next.loyaltyAccount.reset();
    next.spendablePoints = 0;
    setState(next);
    Q_EMIT cartDiscountChanged();
    Q_EMIT message(u"تم استبدال "_s + QString::number(reserved->points) + u" نقطة بقيمة "_s
                       + number_text::fixed(reserved->value, 0) + u" د.ع"_s,
                   Tone::success);
}

} // namespace norvale
