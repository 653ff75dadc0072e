/*
 * Turns a scanned or typed code into a cart line. resolve normalises the code, looks for a product
 * in the barcode index and adds it, or hands the code to resolveVariant, which asks the variant
 * look-up and then finds the parent product in the same index. Both judge the add by comparing the
 * cart's total units before and after, and fill in a refusal when the total has not grown. A
 * refused unit still has the status added, so a caller has to look at the refusal too.
 */
#include "features/pos/application/barcode_lookup_service.h"

#include "core/base/async.h"
#include "features/pos/application/barcode_index.h"
#include "features/pos/application/cart_notifier.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/product_variant_controller.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/barcode_utils.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBarcodeLookup, "norvale.pos.barcode_lookup")

namespace norvale {

QString toString(BarcodeLookupStatus status)
{
    switch (status) {
    case BarcodeLookupStatus::added:
        return u"BarcodeLookupStatus.added"_s;
    case BarcodeLookupStatus::needsVariantSelector:
        return u"BarcodeLookupStatus.needsVariantSelector"_s;
    case BarcodeLookupStatus::notFound:
        return u"BarcodeLookupStatus.notFound"_s;
    case BarcodeLookupStatus::loading:
        return u"BarcodeLookupStatus.loading"_s;
    }
    return {};
}

BarcodeLookupService::BarcodeLookupService(Inputs inputs, QObject *parent) : QObject(parent), m_in(std::move(inputs))
{
}

QCoro::Task<BarcodeLookupResult> BarcodeLookupService::resolve(QString code)
{
    // Stored codes are Latin; a code typed on an Arabic keyboard layout is the same code.
    code = BarcodeUtils::normalize(QStringView(code));
    // Without this test a catalogue that has no list yet would look like a miss, as the index
    // finds nothing then, and the code would go on to the variants.
    if (!m_in.products->state().hasData())
        co_return BarcodeLookupResult{BarcodeLookupStatus::loading, std::nullopt};
    const QString currency = m_in.displayCurrency->value();
    const QString tier = m_in.priceType->value();
    try {
        const Product *product = m_in.index->find(code);
        // Awaiting inside the try lets a failure of the variant look-up reach the catch below and
        // end as notFound.
        if (!product)
            co_return co_await resolveVariant(code, currency);
        if (product->hasVariants)
            co_return BarcodeLookupResult{BarcodeLookupStatus::needsVariantSelector, *product};
        const QString productId = product->id.value_or(QString());
        // A refused unit on an existing line is the stock limit (the cart says so itself); a
        // refused new line is a missing price, which the cart leaves unsaid.
        bool hadLine = false;
        // Looked for before the add, which may make the very line sought. Tier and currency belong
        // to the match: a product held only in another currency counts as a new line.
        for (const CartItem &item : m_in.cart->state().items)
            hadLine = hadLine
                      || (item.productId == productId && item.selectedPriceTier == tier
                          && item.selectedCurrency == currency);
        const double before = m_in.cart->state().totalItems();
        m_in.cart->addProduct(*product, currency, tier);
        BarcodeLookupResult result{BarcodeLookupStatus::added, std::nullopt};
        // With 3 units before, an accepted scan gives more than 3, while a refused one leaves 3 <=
        // 3.
        if (m_in.cart->state().totalItems() <= before) {
            result.refusal = hadLine ? CartRefusal::stock : CartRefusal::unpriced;
            result.refusalMessage = hadLine ? m_in.cart->state().errorMessage.value_or(QString())
                                            : kProductUnpriced + product->name;
        }
        co_return result;
    } catch (const std::exception &e) {
        qCWarning(lcBarcodeLookup) << "the scan of" << code << "failed:" << e.what();
    }
    co_return BarcodeLookupResult{BarcodeLookupStatus::notFound, std::nullopt};
}

QCoro::Task<BarcodeLookupResult> BarcodeLookupService::resolveVariant(QString code, QString currency)
{
    const BarcodeLookupResult notFound{BarcodeLookupStatus::notFound, std::nullopt};
    const ShopState shop = m_in.shop->shopState();
    if (shop.status != LoadStatus::loaded || !shop.shop)
        co_return notFound;
    const QVariant variants = shop.shop->shopFeatures.value(u"advancedVariants"_s);
    // Only a stored boolean true turns variants on: a missing key, the number 1 or the text "true"
    // all end as notFound, as does an unset look-up.
    if (variants.typeId() != QMetaType::Bool || !variants.toBool() || !m_in.variantByBarcode)
        co_return notFound;
    const std::optional<ProductVariant> variant = co_await m_in.variantByBarcode(code, shop.shop->id);
    if (!variant)
        co_return notFound;
    // The list may have changed while the variant was looked up: the parent is sought in the
    // list as it is now.
    const Product *parent = m_in.index->findById(variant->productId);
    if (!parent) {
        qCDebug(lcBarcodeLookup) << "variant" << code << "names product" << variant->productId
                                 << "which the catalogue doesn't hold";
        co_return notFound;
    }
    // Read after the wait, so units added meanwhile don't count as this scan's: if the total went
    // from 2 to 3 during it, a refused variant still compares 3 with 3.
    const double before = m_in.cart->state().totalItems();
    m_in.cart->addVariantProduct(*parent, *variant, currency);
    BarcodeLookupResult result{BarcodeLookupStatus::added, std::nullopt};
    if (m_in.cart->state().totalItems() <= before) {
        // Variant lines take no stock limit: only a missing price refuses one.
        result.refusal = CartRefusal::unpriced;
        result.refusalMessage = kVariantUnpriced + variant->displayName();
    }
    co_return result;
}

const Provider<BarcodeLookupService> barcodeLookupServiceProvider{
    "barcodeLookupServiceProvider", [](ProviderContainer &c) {
        ProviderContainer *container = &c;
        BarcodeLookupService::VariantLookup lookup = [container](QString code, QString shopId) {
            // The controller is read at each look-up, not when the service is made; the container
            // is held by a bare pointer and so has to outlive every call.
            return container->read(productVariantControllerProvider)->getVariantByBarcode(code, shopId);
        };
        return std::make_shared<BarcodeLookupService>(BarcodeLookupService::Inputs{
            c.read(baseProductsProvider), c.read(barcodeIndexProvider), c.read(cartNotifierProvider),
            c.read(currentShopSourceProvider), c.read(posDisplayCurrencyProvider),
            c.read(posSelectedPriceTypeProvider), std::move(lookup)});
    }};

QCoro::Task<BarcodeLookupResult> resolveBarcode(ProviderContainer &container, QString code)
{
    // Held here until resolve ends, since the waiting coroutine still uses the service's members.
    std::shared_ptr<BarcodeLookupService> service = container.read(barcodeLookupServiceProvider);
    co_return co_await service->resolve(std::move(code));
}

} // namespace norvale
