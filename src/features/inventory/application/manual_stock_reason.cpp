/*
 * Turns a change's direction and reason text into a reason code, and holds the preset texts the
 * screens offer. Decreases are sorted by a phrase search and increases by an exact table lookup
 * that a named supplier overrides. The preset lists and the table are tied only by their wording,
 * so a text changed in one must be changed in the other.
 */
#include "features/inventory/application/manual_stock_reason.h"

#include "features/inventory/domain/bulk_adjust_reason_code.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// An increase's preset texts of both screens; a text not listed (one typed, "أخرى") is a
// correction, the code that leaves the cost price alone.
const QHash<QString, BulkAdjustReasonCode> &increaseCodes()
{
    // Keys must equal the preset texts letter for letter. A preset reworded without its key here
    // would silently become a correction, and a purchase would then no longer count as one.
    static const QHash<QString, BulkAdjustReasonCode> codes{
        {u"شراء جديد"_s, BulkAdjustReasonCode::purchase},
        {u"استلام متأخر"_s, BulkAdjustReasonCode::purchase},
        {u"إرجاع من الزبون"_s, BulkAdjustReasonCode::returnFromCustomer},
        {u"إرجاع من العميل"_s, BulkAdjustReasonCode::returnFromCustomer},
        {u"تصحيح جرد"_s, BulkAdjustReasonCode::correction},
        {u"إعادة عد"_s, BulkAdjustReasonCode::correction},
        {u"عينات مجانية"_s, BulkAdjustReasonCode::stockFound},
        {u"إنتاج داخلي"_s, BulkAdjustReasonCode::stockFound},
        {u"تعويض من المورد"_s, BulkAdjustReasonCode::stockFound},
        {u"نقل من فرع آخر"_s, BulkAdjustReasonCode::stockFound},
    };
    return codes;
}

// Surrounding spaces are dropped before the lookup, but the rest must match whole: a preset with a
// note typed after it is not found and becomes a correction.
BulkAdjustReasonCode increaseCode(QStringView reason, bool supplierChosen)
{
    if (supplierChosen)
        return BulkAdjustReasonCode::purchase;
    return increaseCodes().value(reason.trimmed().toString(), BulkAdjustReasonCode::correction);
}

} // namespace

// A decrease ignores supplierChosen, and its phrase may sit inside a longer text, unlike the exact
// match used for increases.
QString ManualStockReason::reasonCode(ManualStockDirection direction, QStringView reason, bool supplierChosen)
{
    if (direction == ManualStockDirection::decrease)
        return reason.contains(kExpiredWords) ? kExpired : kDamage;
    return BulkAdjustReasonCodeX::wireName(increaseCode(reason, supplierChosen));
}

// Uses the same lookup as reasonCode(), so the two can't disagree on what a purchase is. A
// decrease is never one.
bool ManualStockReason::isPurchase(ManualStockDirection direction, QStringView reason, bool supplierChosen)
{
    return direction == ManualStockDirection::increase
           && increaseCode(reason, supplierChosen) == BulkAdjustReasonCode::purchase;
}

// Only the expiry text here yields the expired code; the others, theft and miscounts included, are
// recorded as damage.
const QStringList &ManualStockReason::dialogDecreaseReasons()
{
    static const QStringList reasons{u"تلف المنتج"_s, u"انتهاء الصلاحية"_s, u"فقدان"_s, u"كسر"_s,       u"تسرب"_s,
                                     u"تعفن"_s,       u"سرقة"_s,            u"خطأ في العد"_s, u"إرجاع معيب"_s, u"أخرى"_s};
    return reasons;
}

const QStringList &ManualStockReason::dialogIncreaseReasons()
{
    static const QStringList reasons{u"شراء جديد"_s,   u"إرجاع من الزبون"_s, u"تصحيح جرد"_s,
                                     u"إعادة عد"_s,    u"استلام متأخر"_s,    u"إنتاج داخلي"_s,
                                     u"عينات مجانية"_s, u"تعويض من المورد"_s, u"أخرى"_s};
    return reasons;
}

// Shares the dialog's list, so an edit there changes both screens.
const QStringList &ManualStockReason::formDecreaseReasons()
{
    return dialogDecreaseReasons();
}

// Words the customer return differently from the dialog and adds the transfer from another branch;
// the code table holds both customer wordings, so they give the same code.
const QStringList &ManualStockReason::formIncreaseReasons()
{
    static const QStringList reasons{u"شراء جديد"_s,    u"إرجاع من العميل"_s, u"تصحيح جرد"_s,    u"إعادة عد"_s,
                                     u"استلام متأخر"_s, u"نقل من فرع آخر"_s,  u"إنتاج داخلي"_s, u"عينات مجانية"_s,
                                     u"تعويض من المورد"_s, u"أخرى"_s};
    return reasons;
}

} // namespace norvale
