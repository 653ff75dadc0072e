#pragma once

#include "features/products/domain/product.h"

#include <QString>

#include <optional>

namespace norvale {

enum class ProductEntryAction { created, skipped };

// "ProductEntryAction.created", "ProductEntryAction.skipped"
QString toString(ProductEntryAction action);

// What became of one draft: the saved product, or the reason it was skipped.
struct ProductEntryResult {
    ProductEntryAction action = ProductEntryAction::skipped;
    // The saved product with its new id; set only when a save happened.
    std::optional<Product> product;
    std::optional<QString> message;

    static ProductEntryResult skipped(QString message) { return {ProductEntryAction::skipped, std::nullopt, std::move(message)}; }
    static ProductEntryResult created(Product product) { return {ProductEntryAction::created, std::move(product), std::nullopt}; }

    // The fixed outcomes every caller shows alike.
    static const ProductEntryResult kDuplicateName;      // "اسم المنتج موجود مسبقاً"
    static const ProductEntryResult kDuplicateBarcode;   // "الباركود مستخدم مسبقاً"
    static const ProductEntryResult kCostRequired;       // "سعر التكلفة مطلوب ويجب أن يكون أكبر من صفر"
    static const ProductEntryResult kPriceRequired;      // "سعر البيع مطلوب ويجب أن يكون أكبر من صفر"
    static const ProductEntryResult kStockRequired;      // "المخزون ما يصير أقل من صفر"
    static const ProductEntryResult kUnreadableExpiry;   // the expiry text is no date
    static const ProductEntryResult kSaveFailed;         // "صار خطأ — حاول مرة ثانية"
    // The dry run's own outcomes.
    static const ProductEntryResult kNameRequired;       // "اكتب الاسم"
    static const ProductEntryResult kNameRepeated;       // "الاسم مكرر"
    static const ProductEntryResult kBarcodeNotDigits;   // "الباركود يجب أن يكون أرقاماً فقط"
    static const ProductEntryResult kBarcodeNotEan13;    // "الباركود غير صالح (EAN-13)"
    static const ProductEntryResult kValidRow;           // created, without product or message

    friend bool operator==(const ProductEntryResult &, const ProductEntryResult &) = default;
};

} // namespace norvale
