#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CartNotifier;
class DiscountRepository;
class ProviderContainer;

// What the checkout's promo-code row shows. Each opening of the checkout starts from nothing,
// whatever cart discount the cart already holds; only the promo row changes it.
struct CheckoutPromoState {
    bool promoApplied = false;
    std::optional<QString> appliedPromoLabel;
    std::optional<QString> promoError;
    // A lookup is running: a second press waits for it instead of starting another.
    bool isApplying = false;
};

// The checkout's promo code: a code typed at the till puts the shop's stored discount of that code
// on the cart as its one cart-level discount (in place of a manual discount or a redemption), and
// the cross takes the cart discount away again. Every change of the cart discount is announced by
// cartDiscountChanged, so the checkout recomputes its total.
class CheckoutPromo final : public QObject {
    Q_OBJECT
public:
    struct Services {
        CartNotifier *cart = nullptr;
        const DiscountRepository *discounts = nullptr;
        // The current shop's id; empty when there is no shop.
        std::function<QString()> shopId;

        // The run's cart, the shop's discounts and the current shop's id, from the container
        // (which must outlive the promo).
        static Services of(ProviderContainer &container);
    };

    static inline const QString kNoSuchCode = QStringLiteral("كود الخصم غير صحيح أو منتهي الصلاحية");
    static inline const QString kLookupFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");

    explicit CheckoutPromo(Services services, QObject *parent = nullptr);
    ~CheckoutPromo() override;

    const CheckoutPromoState &state() const { return m_state; }

    // The code as typed (blanks around it and capitals don't matter): the first of the shop's
    // discounts with that code that holds for the cart's dinar total now (after the cart discount
    // it already holds; dollar lines don't count) becomes the cart discount, as stored, even one
    // stored for a line. A code that matches nothing usable says kNoSuchCode; a lookup that fails
    // (a till that holds none of the shop's discounts and can't reach the cloud) says
    // kLookupFailed. Neither changes the cart. An empty code or shop does nothing.
    QCoro::Task<void> _applyPromoCode(QString code);
    // Clears the cart discount, whatever it holds, and the row's label and message.
    void _removePromoCode();

Q_SIGNALS:
    void stateChanged();
    void cartDiscountChanged();

private:
    void setState(CheckoutPromoState state);

    Services m_services;
    CheckoutPromoState m_state;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
