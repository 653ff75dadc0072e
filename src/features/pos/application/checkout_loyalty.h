#pragma once

#include "features/discounts/domain/discount.h"
#include "features/loyalty/domain/loyalty_account.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CartNotifier;
class Clock;
class LoyaltyController;
class ProviderContainer;
class SelectedClient;

// What the checkout's loyalty row shows of the chosen client.
struct CheckoutLoyaltyState {
    std::optional<LoyaltyAccount> loyaltyAccount;
    bool isLoadingLoyalty = false;
    // The account's points less this till's redemptions still waiting in the queue: what a
    // redemption can take now, and what the row shows.
    int spendablePoints = 0;
};

// The cart's fixed discount that redeemed points become: id "loyalty_redeem_" and the time in
// milliseconds, label "استبدال <points> نقطة ولاء", the value in dinars, created now, active, with
// no code, minimum, cap, expiry or lists.
Discount loyaltyRedemptionDiscount(int points, double value, const QString &shopId, const Clock &clock);

// The checkout's loyalty points: it follows the chosen client (the one already chosen when the
// checkout opens too, so the row shows and the award after the sale finds the programme), loads
// the shop's programme and the client's account, and turns the points into the cart's fixed
// discount. The points are only held by the cart: the sale's commit takes them from the account.
class CheckoutLoyalty final : public QObject {
    Q_OBJECT
public:
    struct Services {
        CartNotifier *cart = nullptr;
        LoyaltyController *loyalty = nullptr;
        std::shared_ptr<SelectedClient> selectedClient;
        // The current shop's id; empty when there is no shop.
        std::function<QString()> shopId;
        Clock *clock = nullptr;

        // The run's cart, loyalty controller, chosen client, current shop id and clock, from the
        // container (which must outlive the loyalty rules).
        static Services of(ProviderContainer &container);
    };

    enum class Tone { warning, success };
    Q_ENUM(Tone)
    static constexpr std::chrono::seconds kSuccessShownFor{3};

    explicit CheckoutLoyalty(Services services, QObject *parent = nullptr);
    ~CheckoutLoyalty() override;

    const CheckoutLoyaltyState &state() const { return m_state; }
    LoyaltyController &controller() const { return *m_services.loyalty; }

    // The programme, then the client's account; a failure of either leaves no account. Only the
    // last load started is shown: a slow answer for a client left meanwhile is dropped.
    QCoro::Task<void> _loadLoyaltyAccount(QString shopId, QString clientId);
    // Redeems the client's points as the cart's fixed discount, as many as the cart's dinar lines
    // can take off: never worth more than the dinar subtotal the cart discount reduces, so no
    // point is spent for nothing. A cart without dinar lines, or one too small for the programme's
    // minimum, redeems nothing and says why. The row then empties until the client changes.
    QCoro::Task<void> _redeemLoyaltyPoints(QString shopId, QString clientId);
    // The points a redemption would take from the held account on the cart as it is now.
    int redeemablePoints() const;

Q_SIGNALS:
    void stateChanged();
    void cartDiscountChanged();
    // A line for the cashier: a refusal in orange, a redemption in green (shown for
    // kSuccessShownFor).
    void message(const QString &text, CheckoutLoyalty::Tone tone);

private:
    void followClient();
    void setState(CheckoutLoyaltyState state);

    Services m_services;
    CheckoutLoyaltyState m_state;
    QString m_clientId;
    quint64 m_load = 0;
    bool m_redeeming = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
