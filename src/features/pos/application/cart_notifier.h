#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/pos/application/cart_state.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class Box;
class CloudDatabase;
class LocalStorageService;
class SelectedClient;
struct Client;
struct CompositeProduct;
struct Product;
struct ProductVariant;
struct SerialNumber;

// The point-of-sale cart: every operation publishes a new CartState (stateChanged) that the
// selling screen, the cart panel and the checkout redraw from. All of it runs on the interface's
// event loop and is synchronous; only the cloud copies of parked carts are written afterwards,
// in the background.
//
// Three identities of a line: the quantity and removal operations find it by product, tier,
// currency and variant; the serial operation by product and variant; the line-discount
// operations by product, tier, currency and, when given, variant: without a variant id they reach
// every variant line of the product.
// Stock refusals are no exceptions: they keep the lines and set the state's message.
class CartNotifier final : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<SelectedClient> selectedClient;
        // Parked carts only: the local store, the cloud copies and the providers to refresh.
        LocalStorageService *local = nullptr;
        CloudDatabase *cloud = nullptr;
        ProviderContainer *scope = nullptr;
        Clock *clock = nullptr;  // the system clock when none
    };

    static constexpr const char16_t *kSavedCartsBox = u"saved_carts";

    explicit CartNotifier(Services services, QObject *parent = nullptr);
    ~CartNotifier() override;

    const CartState &state() const { return m_state; }

    // ---- adding ----
    // One unit of a plain product at the given tier and currency; the line is that product's
    // first line at that tier and currency, whatever its variant. A product priced neither at the
    // tier nor at "retail" in that currency is left out (logged).
    void addProduct(const Product &product, const QString &currency, const QString &tier);
    // One unit of a variant, always on a dinar line, at the tier of the selected client unless
    // `tierOverride` names one.
    void addVariantProduct(const Product &product, const ProductVariant &variant, const QString &currency,
                           const std::optional<QString> &tierOverride = std::nullopt);
    // One unit of a bundle at its fixed price, on a dinar line.
    void addCompositeDirectly(const CompositeProduct &composite);
    // One unit of a bundle at the given dinar price (bundlePriceIqd at compositeTier()), on a
    // dinar line. A price not above 0 adds nothing and answers false: a bundle is never sold for
    // nothing.
    bool addCompositeDirectly(const CompositeProduct &composite, double priceIqd);
    // The tier a bundle line takes: the selected client's.
    QString compositeTier() const;
    // The override; else "vip" or "wholesale" for a client of that type; else "retail".
    static QString _determinePriceTier(const std::optional<Client> &client, const std::optional<QString> &override);

    // ---- lines ----
    void incrementQuantity(const QString &productId, const QString &tier, const QString &currency,
                           const std::optional<QString> &variantId = std::nullopt);
    // Never removes the line: a quantity of 1 or less becomes 1.
    void decrementQuantity(const QString &productId, const QString &tier, const QString &currency,
                           const std::optional<QString> &variantId = std::nullopt);
    void removeItem(const QString &productId, const QString &tier, const QString &currency,
                    const std::optional<QString> &variantId = std::nullopt);
    // 0 or less removes the line; more than the line's stock takes the stock, with the message.
    void updateItemQuantity(const QString &productId, const QString &tier, const QString &currency,
                            const std::optional<QString> &variantId, double quantity);
    void applyDiscount(const QString &productId, const QString &tier, const QString &currency, const Discount &discount);
    void removeDiscount(const QString &productId, const QString &tier, const QString &currency);
    // The discount of exactly the line of that variant (none: the line without a variant), so a
    // discount given on one variant line leaves its sibling lines alone.
    void applyDiscount(const QString &productId, const QString &tier, const QString &currency,
                       const std::optional<QString> &variantId, const Discount &discount);
    void removeDiscount(const QString &productId, const QString &tier, const QString &currency,
                        const std::optional<QString> &variantId);
    // Replaces the cart discount; a loyalty redemption held as the old one is dropped with it.
    void applyCartDiscount(const Discount &discount);
    void removeCartDiscount();
    // Holds a checked redemption as the cart's fixed discount of its value, in place of any other
    // cart discount. Removing or replacing that discount, or clearing the cart, drops it.
    void applyLoyaltyRedemption(const LoyaltyRedemption &redemption, const QString &shopId);
    // The same with the fixed discount record the caller built for it (its value is the
    // redemption's, whatever the record says).
    void applyLoyaltyRedemption(const LoyaltyRedemption &redemption, Discount discount);
    static inline const QString kLoyaltyDiscountLabel = QStringLiteral("استبدال نقاط الولاء");
    // The first line of the product and variant gets the serials and asks for serial tracking.
    void updateItemSerials(const QString &productId, const QList<SerialNumber> &serials,
                           const std::optional<QString> &variantId = std::nullopt);
    // The serials of exactly the line of that product, tier, currency and variant, which then asks
    // for serial tracking: two lines of one product at two tiers each keep their own units.
    // Nothing changes without such a line.
    void updateLineSerials(const QString &productId, const QString &tier, const QString &currency,
                           const std::optional<QString> &variantId, const QList<SerialNumber> &serials);
    void clearCart();
    // Publishes nothing when there is no message.
    void clearError();

    // ---- parked carts (box "saved_carts", key "saved_carts_" + shop id, a list of maps) ----
    // Parks the cart and answers its id; the cart itself stays as it is. An empty cart is refused
    // with "السلة فارغة - لا يمكن الحفظ" and writes nothing. The local list is written before
    // this returns; the cloud copy follows in the background and its failure is only logged.
    // The chosen client's id is parked with the cart as "customerId", so restoring brings that
    // customer back with it.
    QString saveCart(const QString &shopId, const std::optional<QString> &customerName = std::nullopt);
    // Parks the cart, then empties it and lets the chosen client go (the price tier follows back
    // to retail): the next customer's sale can't land on the parked customer's account. A refused
    // or failed park changes nothing.
    QString parkCart(const QString &shopId, const std::optional<QString> &customerName = std::nullopt);
    // The shop's parked carts, oldest first; none stored: empty. A list that can't be read throws.
    QList<QVariantMap> readSavedCarts(const QString &shopId);
    // Oldest first; empty when there are none or the list can't be read (logged).
    QList<QVariantMap> getSavedCarts(const QString &shopId);
    // Replaces the cart with the parked one and takes that one out of the list, so it can't be
    // restored and sold a second time. Unknown: "السلة المحفوظة ما موجودة". Serials that come back
    // without an id are dropped from their line: no sale could mark them sold, so the serial check
    // asks for them again.
    void loadCart(const QString &shopId, const QString &cartId);
    void deleteSavedCart(const QString &shopId, const QString &cartId);

Q_SIGNALS:
    void stateChanged();

private:
    void publish(CartState state);
    qsizetype findLine(const QString &productId, const QString &tier, const QString &currency,
                       const std::optional<QString> &variantId) const;
    // Every line of the product at that tier and currency, whatever its variant.
    void editDiscountLines(const QString &productId, const QString &tier, const QString &currency,
                           const std::function<void(CartItem &)> &edit);
    // Exactly the line of that variant.
    void editDiscountLine(const QString &productId, const QString &tier, const QString &currency,
                          const std::optional<QString> &variantId, const std::function<void(CartItem &)> &edit);
    std::optional<Client> selectedClient() const;
    void appendComposite(const CompositeProduct &composite, double price);
    QString stockMessage(int available) const;

    // Parked carts.
    std::shared_ptr<Box> savedCartsBox();
    QList<QVariantMap> readSavedCarts(const std::shared_ptr<Box> &box, const QString &shopId) const;
    void writeSavedCarts(const std::shared_ptr<Box> &box, const QString &shopId, const QList<QVariantMap> &carts);
    void refreshSavedCarts(const QString &shopId);
    void mirrorSet(const QString &shopId, const QString &cartId, QVariantMap data);
    void mirrorUpdate(const QString &shopId, const QString &cartId, QVariantMap fields);
    void mirrorDelete(const QString &shopId, const QString &cartId);

    Services m_services;
    Clock *m_clock;
    CartState m_state;
};

// The one cart of the run, empty at start.
extern const Provider<CartNotifier> cartNotifierProvider;

} // namespace norvale
