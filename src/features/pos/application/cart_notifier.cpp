/*
 * Holds the sale being rung up and changes it by copying: an operation finds its line in m_state,
 * edits a copy of the list and hands a new state to publish(). publish() stores that state, drops
 * loyalty points that no longer fit the client or the lines, and then emits stateChanged, so
 * listeners see the checked result. The selected client is shared with the rest of the program: it
 * sets the default price tier of variants and bundles, and a change of client runs the points
 * check again. Refusals for stock travel in the state's error message, while a product or variant
 * without a price is only logged.
 */
#include "features/pos/application/cart_notifier.h"

#include "core/config/cloud_providers.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service_provider.h"
#include "features/clients/domain/client.h"
#include "features/pos/application/pos_sound_service.h"
#include "features/pos/application/selected_client.h"
#include "features/products/domain/composite_product.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"

#include <QLoggingCategory>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCart, "norvale.pos.cart")

namespace norvale {

namespace {

const QString kIqd = u"IQD"_s;
const QString kRetail = u"retail"_s;

// Tests that a price entry exists, not its amount, so an entry of 0 counts as priced. A "vip"
// request is accepted when only "retail" is present.
bool pricedAt(const PriceMap &prices, const QString &tier)
{
    return prices.contains(tier) || prices.contains(kRetail);
}

// A discount meant only for online orders doesn't count at the till, nor does a sale without a
// percentage above 0.
bool onSale(const Product &product)
{
    return product.isOnSale && product.discountPercentage && *product.discountPercentage > 0
           && !product.onlineOnlyDiscount;
}

} // namespace

// m_clock is read from m_services, not from the moved-from parameter; this depends on m_services
// being declared before m_clock in the class.
CartNotifier::CartNotifier(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_clock(m_services.clock ? m_services.clock : &Clock::system())
{
    if (m_services.selectedClient) {
        // Publishing the unchanged state is enough, because publish() compares the held points
        // with the new client. Without held points a change of client leaves the cart silent, and
        // its lines keep the tier they were added at.
        connect(m_services.selectedClient.get(), &SelectedClient::changed, this, [this] {
            if (m_state.loyaltyRedemption)
                publish(m_state);
        });
    }
}

CartNotifier::~CartNotifier() = default;

void CartNotifier::publish(CartState state)
{
    // The state is stored before the check so that selectedClient() and subtotalIqd() are compared
    // with the new lines. The signal comes last and once, even when the points are dropped.
    m_state = std::move(state);
    // Held points belong to the client they were reserved for and pay for the lines they were
    // reserved against: another client, or a cart whose dinar lines no longer cover their value,
    // drops them (and the discount they are), so no sale spends one client's points on another or
    // spends points for nothing.
    if (const std::optional<LoyaltyRedemption> &held = m_state.loyaltyRedemption) {
        const std::optional<Client> client = selectedClient();
        // No client and a client without an id both compare as an empty id, so letting the client
        // go also drops points reserved for a named one.
        const QString clientId = client ? client->id.value_or(QString()) : QString();
        const char *why = nullptr;
        if (clientId != held->clientId)
            why = "the client changed";
        else if (held->value > m_state.subtotalIqd() * (1 + 1e-12))
            why = "the cart no longer covers their value";
        // The factor above lets floating-point rounding pass when the value equals the subtotal.
        // Points worth 5000 stay on lines of 5000; once a removal leaves 4000, they go together
        // with the cart discount.
        if (why) {
            qCInfo(lcCart) << "held loyalty points dropped:" << why;
            m_state = m_state.copyWith({.clearCartDiscount = true});
        }
    }
    Q_EMIT stateChanged();
}

// Answers an index into m_state.items, or -1. The index also fits a fresh copy of that list, which
// is how the callers use it, but not a list changed since. An absent variant id matches only a
// line without one.
qsizetype CartNotifier::findLine(const QString &productId, const QString &tier, const QString &currency,
                                 const std::optional<QString> &variantId) const
{
    for (qsizetype i = 0; i < m_state.items.size(); ++i) {
        const CartItem &item = m_state.items[i];
        if (item.productId == productId && item.selectedPriceTier == tier && item.selectedCurrency == currency
            && item.variantId == variantId)
            return i;
    }
    return -1;
}

std::optional<Client> CartNotifier::selectedClient() const
{
    return m_services.selectedClient ? m_services.selectedClient->value() : std::nullopt;
}

QString CartNotifier::stockMessage(int available) const
{
    return u"المخزون غير كافٍ. المتوفر: "_s + QString::number(available);
}

// An override is taken as it stands, without checking that the tier exists. A client of another
// type than vip or wholesale pays retail, like no client at all.
QString CartNotifier::_determinePriceTier(const std::optional<Client> &client, const std::optional<QString> &override)
{
    if (override)
        return *override;
    if (client && client->clientType == ClientType::vip)
        return u"vip"_s;
    if (client && client->clientType == ClientType::wholesale)
        return u"wholesale"_s;
    return kRetail;
}

void CartNotifier::addProduct(const Product &product, const QString &currency, const QString &tier)
{
    const QString productId = product.id.value_or(QString());
    for (qsizetype i = 0; i < m_state.items.size(); ++i) {
        const CartItem &item = m_state.items[i];
        if (item.productId != productId || item.selectedPriceTier != tier || item.selectedCurrency != currency)
            continue;
        // The limit is the stock of the product passed in, not the line's snapshot. With a stock
        // of 3, a line of 2 grows to 3, and the next unit is refused with the lines unchanged.
        const double quantity = item.quantity + 1;
        // A stock of 0 or less is not known to be short (a product sold before it is received).
        if (product.stock > 0 && quantity > product.stock) {
            publish(m_state.copyWith({.errorMessage = stockMessage(product.stock)}));
            return;
        }
        QList<CartItem> items = m_state.items;
        items[i].quantity = quantity;
        publish(m_state.copyWith({.items = std::move(items)}));
        return;
    }

    // Reached only when no line matched, so a further unit of an existing line isn't checked for a
    // price. Leaving here publishes nothing: a caller that must tell the cashier has to compare
    // the cart or check the prices itself. Any currency other than IQD is looked up in the dollar
    // prices.
    if (!pricedAt(currency == kIqd ? product.pricesIqd : product.pricesUsd, tier)) {
        qCDebug(lcCart) << "product" << productId << "has no" << tier << "price in" << currency;
        return;
    }
    CartItem line = CartItem::fromProduct(product, currency, tier);
    if (onSale(product)) {
        const double percentage = *product.discountPercentage;
        const QString reason = product.discountReason.value_or(QString());
        // Only the label is rounded: 12.5 reads as 13% while the discount itself keeps 12.5.
        const QString label = !reason.isEmpty()
                                  ? reason
                                  : u"خصم "_s + QString::number(std::llround(percentage)) + u'%';
        line.appliedDiscount =
            Discount::percentage(false, label, product.discountReason, product.shopId, percentage, *m_clock);
    }
    QList<CartItem> items = m_state.items;
    items.append(std::move(line));
    publish(m_state.copyWith({.items = std::move(items)}));
    // The sound marks a new line; one more unit on an existing line returns earlier and stays
    // silent.
    PosSoundService::instance().play(PosSoundType::add);
}

void CartNotifier::addVariantProduct(const Product &product, const ProductVariant &variant, const QString &currency,
                                     const std::optional<QString> &tierOverride)
{
    // Variants are priced in dinars only: the display currency doesn't make a dollar line.
    Q_UNUSED(currency)
    const QString tier = _determinePriceTier(selectedClient(), tierOverride);
    const QString productId = product.id.value_or(QString());
    // Searched with kIqd, the currency the new line below is given. Searching with the display
    // currency would miss the line and open a second one for the same variant.
    const qsizetype found = findLine(productId, tier, kIqd, variant.id);
    if (found >= 0) {
        QList<CartItem> items = m_state.items;
        items[found].quantity += 1;
        publish(m_state.copyWith({.items = std::move(items)}));
        return;
    }
    if (!pricedAt(variant.pricesIqd, tier)) {
        qCDebug(lcCart) << "variant" << variant.id.value_or(QString()) << "has no" << tier << "price";
        return;
    }
    // Filled by hand because prices and cost come from the variant, while the name and unit come
    // from the product. The picture is the variant's first, else the product's first.
    CartItem line;
    line.productId = productId;
    line.name = product.name;
    if (!variant.imageUrls.isEmpty())
        line.imageUrl = variant.imageUrls.first();
    else if (!product.imageUrls.isEmpty())
        line.imageUrl = product.imageUrls.first();
    line.quantity = 1;
    line.pricesIqd = variant.pricesIqd;
    line.selectedPriceTier = tier;
    line.selectedCurrency = kIqd;
    line.costInPrimaryCurrency = variant.costPriceInPrimaryCurrency;
    line.variantId = variant.id;
    line.variant = variant;
    line.variantDisplayName = variant.displayName();
    // The sale unit is preferred, then the purchase unit, then the general one.
    line.unit = product.saleUnit ? product.saleUnit : product.purchaseUnit ? product.purchaseUnit : product.unit;
    QList<CartItem> items = m_state.items;
    items.append(std::move(line));
    publish(m_state.copyWith({.items = std::move(items)}));
}

void CartNotifier::addCompositeDirectly(const CompositeProduct &composite)
{
    // A bundle sells at its fixed price whatever its pricing type says.
    appendComposite(composite, composite.fixedPrice.value_or(0));
}

bool CartNotifier::addCompositeDirectly(const CompositeProduct &composite, double priceIqd)
{
    // Written as a negated comparison so that a NaN price is refused too; `priceIqd <= 0` would
    // let it through.
    if (!(priceIqd > 0)) {
        qCDebug(lcCart) << "bundle" << composite.id << "has no price above 0";
        return false;
    }
    appendComposite(composite, priceIqd);
    return true;
}

// A caller prices the bundle at this tier and then adds it, and appendComposite asks for the tier
// again. Both must happen under the same selected client, or the price is filed under another
// tier.
QString CartNotifier::compositeTier() const
{
    return _determinePriceTier(selectedClient(), std::nullopt);
}

void CartNotifier::appendComposite(const CompositeProduct &composite, double price)
{
    const QString tier = compositeTier();
    QList<CartItem> items = m_state.items;
    for (CartItem &item : items) {
        // isComposite keeps a bundle apart from a plain product with the same id. A matching line
        // keeps the price it was opened with; `price` is used only for a new line.
        if (item.productId == composite.id && item.isComposite && item.selectedPriceTier == tier
            && item.selectedCurrency == kIqd) {
            item.quantity += 1;
            // The list is moved away while the loop still refers to it, so the return has to
            // follow at once.
            publish(m_state.copyWith({.items = std::move(items)}));
            return;
        }
    }
    CartItem line;
    line.productId = composite.id;
    line.name = composite.name;
    line.imageUrl = composite.imageUrl;
    if (!line.imageUrl && !composite.imageUrls.isEmpty())
        line.imageUrl = composite.imageUrls.first();
    line.quantity = 1;
    // The only price on the line is the one for its own tier, with no retail entry beside it.
    line.pricesIqd = {{tier, price}};
    line.selectedPriceTier = tier;
    line.selectedCurrency = kIqd;
    line.costInPrimaryCurrency = price;
    line.isComposite = true;
    line.compositeComponents = composite.components;
    line.unit = u"piece"_s;
    items.append(std::move(line));
    publish(m_state.copyWith({.items = std::move(items)}));
    PosSoundService::instance().play(PosSoundType::add);
}

void CartNotifier::incrementQuantity(const QString &productId, const QString &tier, const QString &currency,
                                     const std::optional<QString> &variantId)
{
    const qsizetype found = findLine(productId, tier, currency, variantId);
    if (found < 0)
        return;
    const CartItem &line = m_state.items[found];
    // Measured against the stock noted on the line, since no product is passed in. A line of 3
    // with a snapshot of 3 is refused; an absent snapshot, or one of 0 or less, sets no limit.
    if (line.stockSnapshot && *line.stockSnapshot > 0 && line.quantity >= *line.stockSnapshot) {
        publish(m_state.copyWith({.errorMessage = stockMessage(*line.stockSnapshot)}));
        return;
    }
    QList<CartItem> items = m_state.items;
    items[found].quantity += 1;
    // A successful change also takes away an earlier stock message, which would otherwise still
    // describe a refusal that is over.
    publish(m_state.copyWith({.items = std::move(items), .clearError = true}));
}

void CartNotifier::decrementQuantity(const QString &productId, const QString &tier, const QString &currency,
                                     const std::optional<QString> &variantId)
{
    const qsizetype found = findLine(productId, tier, currency, variantId);
    if (found < 0)
        return;
    QList<CartItem> items = m_state.items;
    CartItem &line = items[found];
    // 3 becomes 2, and 1 stays 1. The state is published even when the quantity didn't change.
    line.quantity = line.quantity > 1 ? line.quantity - 1 : 1;
    publish(m_state.copyWith({.items = std::move(items)}));
}

void CartNotifier::removeItem(const QString &productId, const QString &tier, const QString &currency,
                              const std::optional<QString> &variantId)
{
    const qsizetype found = findLine(productId, tier, currency, variantId);
    if (found < 0)
        return;
    QList<CartItem> items = m_state.items;
    items.removeAt(found);
    // Fewer lines mean a smaller subtotal, so this publish can also drop held loyalty points and
    // their discount.
    publish(m_state.copyWith({.items = std::move(items)}));
}

void CartNotifier::updateItemQuantity(const QString &productId, const QString &tier, const QString &currency,
                                      const std::optional<QString> &variantId, double quantity)
{
    if (quantity <= 0) {
        removeItem(productId, tier, currency, variantId);
        return;
    }
    const qsizetype found = findLine(productId, tier, currency, variantId);
    if (found < 0)
        return;
    QList<CartItem> items = m_state.items;
    CartItem &line = items[found];
    if (line.stockSnapshot && *line.stockSnapshot > 0 && quantity > *line.stockSnapshot) {
        line.quantity = *line.stockSnapshot;
        // The message is built before the publish because `line` refers into `items`, which is
        // moved away there. Asking for 8 with a snapshot of 5 sets 5 and shows the message.
        const QString message = stockMessage(*line.stockSnapshot);
        publish(m_state.copyWith({.items = std::move(items), .errorMessage = message}));
        return;
    }
    line.quantity = quantity;
    publish(m_state.copyWith({.items = std::move(items), .clearError = true}));
}

// Edits all matching lines in one copy and publishes once, so listeners don't see some variants
// discounted and others not. Without a match nothing is published.
void CartNotifier::editDiscountLines(const QString &productId, const QString &tier, const QString &currency,
                                     const std::function<void(CartItem &)> &edit)
{
    QList<CartItem> items = m_state.items;
    bool any = false;
    for (CartItem &item : items) {
        if (item.productId == productId && item.selectedPriceTier == tier && item.selectedCurrency == currency) {
            edit(item);
            any = true;
        }
    }
    if (any)
        publish(m_state.copyWith({.items = std::move(items)}));
}

void CartNotifier::applyDiscount(const QString &productId, const QString &tier, const QString &currency,
                                 const Discount &discount)
{
    editDiscountLines(productId, tier, currency, [&discount](CartItem &item) { item.appliedDiscount = discount; });
}

void CartNotifier::removeDiscount(const QString &productId, const QString &tier, const QString &currency)
{
    editDiscountLines(productId, tier, currency, [](CartItem &item) {
        // Both fields are cleared, so no discount id stays behind on a line whose discount is
        // gone.
        item.appliedDiscount.reset();
        item.discountId.reset();
    });
}

void CartNotifier::editDiscountLine(const QString &productId, const QString &tier, const QString &currency,
                                    const std::optional<QString> &variantId, const std::function<void(CartItem &)> &edit)
{
    const qsizetype found = findLine(productId, tier, currency, variantId);
    if (found < 0)
        return;
    QList<CartItem> items = m_state.items;
    edit(items[found]);
    publish(m_state.copyWith({.items = std::move(items)}));
}

void CartNotifier::applyDiscount(const QString &productId, const QString &tier, const QString &currency,
                                 const std::optional<QString> &variantId, const Discount &discount)
{
    editDiscountLine(productId, tier, currency, variantId,
                     [&discount](CartItem &item) { item.appliedDiscount = discount; });
}

void CartNotifier::removeDiscount(const QString &productId, const QString &tier, const QString &currency,
                                  const std::optional<QString> &variantId)
{
    editDiscountLine(productId, tier, currency, variantId, [](CartItem &item) {
        item.appliedDiscount.reset();
        item.discountId.reset();
    });
}

void CartNotifier::applyCartDiscount(const Discount &discount)
{
    publish(m_state.copyWith({.cartDiscount = discount}));
}

void CartNotifier::applyLoyaltyRedemption(const LoyaltyRedemption &redemption, const QString &shopId)
{
    applyLoyaltyRedemption(redemption,
                           Discount::fixedAmount(true, kLoyaltyDiscountLabel, std::nullopt, shopId, redemption.value,
                                                 *m_clock));
}

// The record is taken by value because its type, amount and level are overwritten here; the rest,
// such as its label, stays the caller's.
void CartNotifier::applyLoyaltyRedemption(const LoyaltyRedemption &redemption, Discount discount)
{
    // The points are worth exactly this much off the cart: no record may take more or less.
    discount.type = DiscountType::fixedAmount;
    discount.value = redemption.value;
    discount.isCartLevel = true;
    // Discount and redemption go into one state, so neither is published without the other.
    // publish() checks them at once: the redemption's client must already be selected and the
    // lines must cover its value, or both are dropped again.
    publish(m_state.copyWith({.cartDiscount = discount, .loyaltyRedemption = redemption}));
}

void CartNotifier::removeCartDiscount()
{
    publish(m_state.copyWith({.clearCartDiscount = true}));
}

void CartNotifier::updateItemSerials(const QString &productId, const QList<SerialNumber> &serials,
                                     const std::optional<QString> &variantId)
{
    QList<CartItem> items = m_state.items;
    for (CartItem &item : items) {
        // Tier and currency aren't compared, so with the same product at two tiers only the
        // earlier line gets the serials. updateLineSerials reaches the other one.
        if (item.productId == productId && item.variantId == variantId) {
            item.serialNumbers = serials;
            item.requiresSerialTracking = true;
            publish(m_state.copyWith({.items = std::move(items)}));
            return;
        }
    }
    qCDebug(lcCart) << "no line of product" << productId << "for its serial numbers";
}

void CartNotifier::updateLineSerials(const QString &productId, const QString &tier, const QString &currency,
                                     const std::optional<QString> &variantId, const QList<SerialNumber> &serials)
{
    const qsizetype index = findLine(productId, tier, currency, variantId);
    if (index < 0) {
        qCDebug(lcCart) << "no line of product" << productId << "at" << tier << currency << "for its serial numbers";
        return;
    }
    QList<CartItem> items = m_state.items;
    items[index].serialNumbers = serials;
    items[index].requiresSerialTracking = true;
    publish(m_state.copyWith({.items = std::move(items)}));
}

void CartNotifier::clearCart()
{
    // The fresh state carries no lines, discount or held points. The selected client isn't
    // touched, so the next variant or bundle still takes that client's tier.
    publish(CartState{});
}

void CartNotifier::clearError()
{
    // The guard spares listeners a redraw when there is no message to remove.
    if (m_state.errorMessage)
        publish(m_state.copyWith({.clearError = true}));
}

// Services takes the store, the cloud database and the clock as raw pointers, so the deleter keeps
// shared copies that are released only after the cart is deleted. The selected client needs none,
// being held by a shared pointer in Services. The container is passed by plain address and has to
// outlive the cart's use of it.
const Provider<CartNotifier> cartNotifierProvider{"cartNotifierProvider", [](ProviderContainer &c) {
    auto local = c.read(localStorageServiceProvider);
    auto cloud = c.read(firestoreProvider);
    auto clock = c.read(clockProvider);
    auto notifier = new CartNotifier(
        CartNotifier::Services{c.read(selectedClientProvider), local.get(), cloud.get(), &c, clock.get()});
    // The cart outlives none of the services it writes through.
    return std::shared_ptr<CartNotifier>(notifier, [local, cloud, clock](CartNotifier *cart) { delete cart; });
}};

} // namespace norvale
