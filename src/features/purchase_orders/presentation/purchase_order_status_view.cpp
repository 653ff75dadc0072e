/*
 * Translates a purchase order status into the label, colour and icon for display, and turns a
 * dinar amount into text through the shared formatter.
 */
#include "features/purchase_orders/presentation/purchase_order_status_view.h"

#include "shared/utils/iraqi_formatter.h"

using namespace Qt::StringLiterals;

namespace norvale {

PurchaseOrderStatusView PurchaseOrderStatusView::of(PurchaseOrderStatus status)
{
    // Colours dark enough for white pill text.
    switch (status) {
    case PurchaseOrderStatus::pending:
        return {u"قيد الانتظار"_s, QColor(0xBF360C), u"hourglass_empty"_s};
    case PurchaseOrderStatus::partial:
        return {u"تم الاستلام جزئيا"_s, QColor(0x1565C0), u"inventory_2"_s};
    case PurchaseOrderStatus::received:
        return {u"تم الاستلام"_s, QColor(0x2E7D32), u"check_circle_outline"_s};
    case PurchaseOrderStatus::cancelled:
        return {u"ملغى"_s, QColor(0xC62828), u"cancel"_s};
    case PurchaseOrderStatus::completed:
        return {u"مكتمل"_s, QColor(0x2E7D32), u"check_circle"_s};
    }
    // Reached only when the value matches none of the cases, such as a number cast to the enum.
    // With no default label, compilers can warn when a new enumerator is left out.
    return {u"قيد الانتظار"_s, QColor(0xBF360C), u"hourglass_empty"_s};
}

QString purchaseOrderMoney(double dinars)
{
    return IraqiFormatter::formatIqd(dinars);
}

} // namespace norvale
