#pragma once

#include "features/pos/application/checkout_amounts.h"

#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>

class QLabel;

namespace norvale {

class CheckoutAmountRow;

// What the paid amount does, as the payment road records it: the change to hand back, what is
// still owed, or an exact match; for a client with an old debt also the part that pays the sale,
// the part that pays the old debt and the sale's own unpaid part. Its figures come from
// CheckoutAmounts alone.
class CheckoutPaymentAnalysis final : public QFrame {
    Q_OBJECT
public:
    static inline const QString kHint = QStringLiteral("💭 أدخل المبلغ المدفوع لرؤية التحليل");
    static inline const QString kPaidLabel = QStringLiteral("المدفوع:");
    static inline const QString kChangeLabel = QStringLiteral("الباقي (للعميل):");
    static inline const QString kOwedLabel = QStringLiteral("المتبقي (دين):");
    static inline const QString kExactText = QStringLiteral("المبلغ مطابق تماماً ✓");
    static inline const QString kSalePartLabel = QStringLiteral("للفاتورة:");
    static inline const QString kDebtPartLabel = QStringLiteral("لسداد الدين السابق:");
    static inline const QString kRemainderLabel = QStringLiteral("يُسجَّل ديناً من الفاتورة:");

    explicit CheckoutPaymentAnalysis(QWidget *parent = nullptr);

    // `share` says whether money above the total pays the old debt and whether it comes back as
    // change, as the payment road will record it.
    void setAmounts(double paidAmount, double previousDebt, double totalAmount, CheckoutShare share = CheckoutShare());

    const CheckoutAmounts &amounts() const { return m_amounts; }
    bool showsHint() const;
    // The rows shown, label and amount text, top to bottom: the paid amount first, the outcome
    // last (the change, what is still owed, or the exact match with an empty amount). None while
    // the hint shows.
    QList<QPair<QString, QString>> rows() const;

private:
    CheckoutAmounts m_amounts;
    QLabel *m_hint;
    QFrame *m_box;
    CheckoutAmountRow *m_paid;
    CheckoutAmountRow *m_salePart;
    CheckoutAmountRow *m_debtPart;
    CheckoutAmountRow *m_remainder;
    CheckoutAmountRow *m_outcome;  // the change or what is still owed
    QWidget *m_exact;
};

} // namespace norvale
