#pragma once

#include "core/providers/provider_container.h"
#include "features/pos/application/pos_selections.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class BarcodeIndex;
class BaseProducts;
class CartNotifier;
class CurrentShopSource;

enum class BarcodeLookupStatus { added = 0, needsVariantSelector = 1, notFound = 2, loading = 3 };

// Why the cart took no unit of a code it was asked to add.
enum class CartRefusal { none, stock, unpriced };

// "BarcodeLookupStatus.added".
QString toString(BarcodeLookupStatus status);

struct BarcodeLookupResult {
    BarcodeLookupStatus status = BarcodeLookupStatus::notFound;
    // Only with needsVariantSelector: the product whose variant the cashier picks.
    std::optional<Product> product;
    // Only with added: the cart was asked but gained neither a line nor a unit, and the text that
    // tells the cashier why: the cart's own stock message, or the warning that the product (or
    // variant) has no price for the tier nor for retail.
    CartRefusal refusal = CartRefusal::none;
    QString refusalMessage;

    // The cart really holds one more unit of the scanned code.
    bool gainedLine() const { return status == BarcodeLookupStatus::added && refusal == CartRefusal::none; }
};

// Turns a scanned or typed code into a cart action. The code is looked up in the whole
// catalogue, never in the list the search box narrows: a scanned product is found whatever the
// search box holds. A plain product gets one unit at the selected tier and display currency; a
// product with variants asks for the variant selector; a code no product has is tried as a
// variant's barcode in shops with "advancedVariants" on. Nothing leaves it as an exception: a
// catalogue without a list yet answers `loading`, every failure `notFound`. `added` means the
// cart was asked to add; whether it took the unit is told by `refusal`.
class BarcodeLookupService final : public QObject {
    Q_OBJECT
public:
    // The selling grid's warning for a product it can't price, followed by the product's name.
    static inline const QString kProductUnpriced = QStringLiteral("⚠️ حدّد سعر هذا المنتج قبل بيعه: ");
    // The same for a variant, followed by its display name.
    static inline const QString kVariantUnpriced = QStringLiteral("⚠️ حدّد سعر هذا المتغير قبل بيعه: ");

    using VariantLookup = std::function<QCoro::Task<std::optional<ProductVariant>>(QString code, QString shopId)>;

    struct Inputs {
        std::shared_ptr<BaseProducts> products;
        std::shared_ptr<BarcodeIndex> index;
        std::shared_ptr<CartNotifier> cart;
        std::shared_ptr<CurrentShopSource> shop;
        std::shared_ptr<PosSelection<QString>> displayCurrency;
        std::shared_ptr<PosSelection<QString>> priceType;
        VariantLookup variantByBarcode;
    };

    explicit BarcodeLookupService(Inputs inputs, QObject *parent = nullptr);

    QCoro::Task<BarcodeLookupResult> resolve(QString code);

private:
    QCoro::Task<BarcodeLookupResult> resolveVariant(QString code, QString currency);

    Inputs m_in;
};

extern const Provider<BarcodeLookupService> barcodeLookupServiceProvider;

// The container's lookup service's answer for `code`.
QCoro::Task<BarcodeLookupResult> resolveBarcode(ProviderContainer &container, QString code);

} // namespace norvale
