/*
 * Gives the entry actions their text form and defines the fixed results for refused entries and
 * for a row that passes. The refusals are built through skipped with the message to show, so
 * callers can return a shared constant instead of repeating the text. These objects are filled
 * during static initialization, whose order between source files is not fixed, so initializers of
 * globals elsewhere must not read them.
 */
#include "features/products/application/product_entry_result.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString toString(ProductEntryAction action)
{
    // Whatever is not created reads as skipped, so a further action would need its own branch
    // here.
    return action == ProductEntryAction::created ? u"ProductEntryAction.created"_s : u"ProductEntryAction.skipped"_s;
}

const ProductEntryResult ProductEntryResult::kDuplicateName = skipped(u"اسم المنتج موجود مسبقاً"_s);
const ProductEntryResult ProductEntryResult::kDuplicateBarcode = skipped(u"الباركود مستخدم مسبقاً"_s);
const ProductEntryResult ProductEntryResult::kCostRequired = skipped(u"سعر التكلفة مطلوب ويجب أن يكون أكبر من صفر"_s);
const ProductEntryResult ProductEntryResult::kPriceRequired = skipped(u"سعر البيع مطلوب ويجب أن يكون أكبر من صفر"_s);
const ProductEntryResult ProductEntryResult::kStockRequired = skipped(u"المخزون ما يصير أقل من صفر"_s);
const ProductEntryResult ProductEntryResult::kUnreadableExpiry =
    skipped(u"تاريخ الانتهاء غير مفهوم — اكتبه مثل 2026-03-01 أو 01/03/2026"_s);
const ProductEntryResult ProductEntryResult::kSaveFailed = skipped(u"صار خطأ — حاول مرة ثانية"_s);
const ProductEntryResult ProductEntryResult::kNameRequired = skipped(u"اكتب الاسم"_s);
const ProductEntryResult ProductEntryResult::kNameRepeated = skipped(u"الاسم مكرر"_s);
const ProductEntryResult ProductEntryResult::kBarcodeNotDigits = skipped(u"الباركود يجب أن يكون أرقاماً فقط"_s);
const ProductEntryResult ProductEntryResult::kBarcodeNotEan13 = skipped(u"الباركود غير صالح (EAN-13)"_s);
// Built field by field, as the only one here that is not a refusal: its action is created and both
// optional fields stay empty.
const ProductEntryResult ProductEntryResult::kValidRow = {ProductEntryAction::created, std::nullopt, std::nullopt};

} // namespace norvale
