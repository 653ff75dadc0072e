#pragma once

#include "features/pos/application/checkout_amounts.h"

#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace norvale {

class CartNotifier;
class CheckoutAmountRow;
class CheckoutPaymentAnalysis;
class TextController;
class SelectedClient;

// The checkout's order block: one row per cart line, the totals with the client's old debt, and
// the payment analysis of the paid amount. It follows the cart, the selected client and the paid
// amount's text; the checkout hands in its total and the rate it was computed at. Dollar lines are
// shown in dinars at that rate, so every figure of the block is in the currency it is labelled in.
class CheckoutOrderSummary final : public QFrame {
    Q_OBJECT
public:
    // One cart line as shown: its name, the unit line, the quantity, the struck-through amount
    // (empty when undiscounted) and the line total.
    struct LineTexts {
        QString name;
        QString unit;
        QString discount;  // the discount's value in brackets, empty when none
        QString quantity;
        QString gross;
        QString total;
    };

    CheckoutOrderSummary(std::shared_ptr<CartNotifier> cart, std::shared_ptr<SelectedClient> selected,
                         TextController *amount, QWidget *parent = nullptr);
    ~CheckoutOrderSummary() override;

    // `rate` is the dinars a dollar the checkout's total was computed at.
    void setInputs(double totalAmount, double rate);
    // Whether the paid amount pays the old debt too and gives change, as the checkout will record
    // it: the amount due and the analysis follow.
    void setShare(CheckoutShare share);

    QString headerCountText() const;
    QList<LineTexts> lineTexts() const { return m_lineTexts; }
    // The totals box's rows, label then amount.
    QList<QPair<QString, QString>> totalRows() const;
    CheckoutPaymentAnalysis *analysis() const { return m_analysis; }

private:
    void rebuildLines();
    void refreshTotals();
    double debt() const;

    std::shared_ptr<CartNotifier> m_cart;
    std::shared_ptr<SelectedClient> m_selected;
    TextController *m_amount;
    double m_total = 0;
    CheckoutShare m_share;
    double m_rate = 0;
    QLabel *m_count;
    QWidget *m_linesHost;
    QVBoxLayout *m_lines;
    QList<LineTexts> m_lineTexts;
    CheckoutAmountRow *m_subtotal;
    CheckoutAmountRow *m_clientDebt;
    CheckoutAmountRow *m_due;
    CheckoutPaymentAnalysis *m_analysis;
};

} // namespace norvale
