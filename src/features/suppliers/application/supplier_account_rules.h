#pragma once

#include "features/cash_drawer/domain/cash_movement.h"
#include "features/purchase_orders/domain/purchase_order.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// What one order stands at for its supplier's account, worked out each time it is shown.
struct SupplierOrderFigures {
    double total = 0;
    double paid = 0;
    double difference = 0;  // total - paid; below 0 when more was paid than ordered
    bool cancelled = false;
    double remaining = 0;  // 0 for a cancelled order, else the difference
    bool payable = false;  // something is still due
    double paidShare = 0;  // percent of the total paid; 0 for a total of 0

    static SupplierOrderFigures of(const PurchaseOrder &order);
    // What a payment may still settle: max(0, difference), 0 for a cancelled order.
    double amountDue() const { return payable ? remaining : 0; }
};

enum class OrderPaymentState { cancelled, paidInFull, partlyPaid, unpaid };

// The first that holds: cancelled, nothing left to pay, something paid, else unpaid.
OrderPaymentState orderPaymentState(const PurchaseOrder &order);
QString orderPaymentStateLabel(OrderPaymentState state);
// The Material icon of the state's chip.
QString orderPaymentStateIcon(OrderPaymentState state);

// A supplier's orders taken together for the summary chips.
struct SupplierOrderSummary {
    int orderCount = 0;      // every order, cancelled ones too
    int unpaidCount = 0;     // orders not cancelled with something still due
    double unpaidAmount = 0; // what those still owe

    static SupplierOrderSummary of(const QList<PurchaseOrder> &orders);
};

// The supplier's orders among the shop's, newest order date first.
QList<PurchaseOrder> ordersOfSupplier(const QList<PurchaseOrder> &orders, const QString &supplierId);

// An amount as typed into a payment field: ASCII digits with an optional sign and a point, around
// blanks trimmed. None unless it is a finite number above 0 ("2,500", Arabic-Indic digits, "1e999",
// 0 and negatives give none).
std::optional<double> parsePaymentAmount(const QString &text);

// The supplier payment's notes for an order: "طلب: <number> - <notes>" with notes (as typed),
// else "دفعة لطلب الشراء <number> - المورد: <supplier>".
QString orderPaymentDescription(const QString &orderNumber, const QString &notes, const QString &supplierName);

// The reason a drawer payment to the supplier begins with.
QString supplierPaymentReasonPrefix(const QString &supplierName);

// Whether a drawer movement is the supplier's: it names the supplier's id as its document, or its
// reason begins with the supplier payment's prefix for this name. A name another supplier's name
// merely contains never matches, and a supplier without a name matches by id alone.
bool isSupplierMovement(const CashMovement &movement, const QString &supplierId, const QString &supplierName);

// The same rule for one supplier with his payment prefix made once, for a walk over a journal of
// many movements; it reads only the movement's related document and reason.
class SupplierMovementRule {
public:
    SupplierMovementRule(QString supplierId, const QString &supplierName);
    bool matches(std::optional<QStringView> relatedDocumentId, std::optional<QStringView> reason) const;
    bool matches(const CashMovement &movement) const;

private:
    QString m_supplierId;
    QString m_prefix;  // empty for a supplier without a name: he matches by id alone
};

// Money on the supplier screens: the magnitude in whole dinars, "," grouped, " د.ع".
QString supplierMoney(double amount);

} // namespace norvale
