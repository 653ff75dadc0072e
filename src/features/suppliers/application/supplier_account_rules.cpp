/*
 * Derives what purchase orders mean for a supplier's account and decides which drawer movements
 * belong to that supplier. The payment state and the summary both build on
 * SupplierOrderFigures::of, so they agree on what is cancelled and what is due. The movement rule
 * relies on supplierPaymentReasonPrefix, whose text it looks for at the start of a movement's
 * reason.
 */
#include "features/suppliers/application/supplier_account_rules.h"

#include "shared/utils/iraqi_formatter.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

SupplierOrderFigures SupplierOrderFigures::of(const PurchaseOrder &order)
{
    SupplierOrderFigures f;
    f.total = order.totalInPrimaryCurrency;
    f.paid = order.paidInPrimaryCurrency;
    f.difference = f.total - f.paid;
    f.cancelled = order.status == PurchaseOrderStatus::cancelled;
    // A total of 100000 with 30000 paid leaves 70000 remaining and payable. Cancelled, the same
    // order keeps its difference of 70000 but has 0 remaining and is not payable.
    f.remaining = f.cancelled ? 0 : f.difference;
    f.payable = f.remaining > 0;
    // The guard avoids dividing by zero. The share is not capped: 120 paid on a total of 100 gives
    // 120.
    f.paidShare = f.total > 0 ? f.paid / f.total * 100 : 0;
    return f;
}

OrderPaymentState orderPaymentState(const PurchaseOrder &order)
{
    const SupplierOrderFigures f = SupplierOrderFigures::of(order);
    if (f.cancelled)
        return OrderPaymentState::cancelled;
    // Tested before the paid amount, so an order with a total of 0 and nothing paid counts as paid
    // in full, not unpaid.
    if (f.difference <= 0)
        return OrderPaymentState::paidInFull;
    if (f.paid > 0)
        return OrderPaymentState::partlyPaid;
    return OrderPaymentState::unpaid;
}

QString orderPaymentStateLabel(OrderPaymentState state)
{
    switch (state) {
    case OrderPaymentState::cancelled:
        return u"ملغى"_s;
    case OrderPaymentState::paidInFull:
        return u"مدفوع بالكامل"_s;
    case OrderPaymentState::partlyPaid:
        return u"مدفوع جزئياً"_s;
    case OrderPaymentState::unpaid:
        return u"غير مدفوع"_s;
    }
    // Reached only by a value outside the four enumerators.
    return u"غير مدفوع"_s;
}

QString orderPaymentStateIcon(OrderPaymentState state)
{
    switch (state) {
    case OrderPaymentState::cancelled:
        return u"cancel"_s;
    case OrderPaymentState::paidInFull:
        return u"check_circle"_s;
    case OrderPaymentState::partlyPaid:
        return u"schedule"_s;
    case OrderPaymentState::unpaid:
        return u"error"_s;
    }
    return u"error"_s;
}

SupplierOrderSummary SupplierOrderSummary::of(const QList<PurchaseOrder> &orders)
{
    SupplierOrderSummary s;
    s.orderCount = int(orders.size());
    for (const PurchaseOrder &order : orders) {
        const SupplierOrderFigures f = SupplierOrderFigures::of(order);
        if (f.cancelled)
            continue;
        // An overpaid order is passed over, not subtracted: differences of 500 and -200 give one
        // unpaid order and 500 owed.
        if (f.difference > 0) {
            ++s.unpaidCount;
            s.unpaidAmount += f.difference;
        }
    }
    return s;
}

QList<PurchaseOrder> ordersOfSupplier(const QList<PurchaseOrder> &orders, const QString &supplierId)
{
    QList<PurchaseOrder> mine;
    for (const PurchaseOrder &order : orders) {
        if (order.supplierId == supplierId)
            mine.append(order);
    }
    // The stable sort keeps orders of equal date in the order they came in.
    std::stable_sort(mine.begin(), mine.end(),
                     [](const PurchaseOrder &a, const PurchaseOrder &b) { return b.orderDate < a.orderDate; });
    return mine;
}

std::optional<double> parsePaymentAmount(const QString &text)
{
    static const QRegularExpression plain(u"^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"_s);
    const QString trimmed = text.trimmed();
    if (!plain.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double amount = trimmed.toDouble(&ok);
    // A run of several hundred digits passes the pattern but overflows a double, so the result is
    // still checked.
    if (!ok || !std::isfinite(amount) || amount <= 0)
        return std::nullopt;
    return amount;
}

QString orderPaymentDescription(const QString &orderNumber, const QString &notes, const QString &supplierName)
{
    // Notes made only of blanks are not empty and take this form too.
    if (!notes.isEmpty())
        return u"طلب: "_s + orderNumber + u" - "_s + notes;
    return u"دفعة لطلب الشراء "_s + orderNumber + u" - المورد: "_s + supplierName;
}

QString supplierPaymentReasonPrefix(const QString &supplierName)
{
    // The closing " - " ends the name, so the prefix for "AB" does not match a reason written for
    // "ABC". Changing this text would stop movements that carry the old wording from matching by
    // name.
    return u"دفعة للمورد: "_s + supplierName + u" - "_s;
}

bool isSupplierMovement(const CashMovement &movement, const QString &supplierId, const QString &supplierName)
{
    return SupplierMovementRule(supplierId, supplierName).matches(movement);
}

SupplierMovementRule::SupplierMovementRule(QString supplierId, const QString &supplierName)
    : m_supplierId(std::move(supplierId)),
      m_prefix(supplierName.isEmpty() ? QString() : supplierPaymentReasonPrefix(supplierName))
{
}

bool SupplierMovementRule::matches(std::optional<QStringView> relatedDocumentId, std::optional<QStringView> reason) const
{
    // The emptiness test keeps a supplier without an id from claiming a movement whose related
    // document is an empty string.
    if (!m_supplierId.isEmpty() && relatedDocumentId && *relatedDocumentId == m_supplierId)
        return true;
    // Every string starts with an empty one, so without this test a nameless supplier would match
    // each movement that has a reason.
    if (m_prefix.isEmpty() || !reason)
        return false;
    return reason->startsWith(m_prefix);
}

bool SupplierMovementRule::matches(const CashMovement &movement) const
{
    // The views borrow the movement's own strings and are used only within this call, which spares
    // a copy per movement.
    const std::optional<QStringView> related =
        movement.relatedDocumentId ? std::optional<QStringView>(*movement.relatedDocumentId) : std::nullopt;
    const std::optional<QStringView> reason = movement.reason ? std::optional<QStringView>(*movement.reason) : std::nullopt;
    return matches(related, reason);
}

QString supplierMoney(double amount)
{
    // The sign is dropped, so -2500 reads the same as 2500 and the caller has to show the
    // direction some other way.
    return IraqiFormatter::formatIqd(std::abs(amount));
}

} // namespace norvale
