/*
 * Turns a paid amount, an old debt and a sale total into labelled rows inside a tinted box. The
 * constructor builds the hint and the rows once; after that setAmounts stores the computed figures
 * in m_amounts and chooses which widgets are visible, what they say and how the box is coloured.
 * While nothing is paid, the hint stands in place of the box. The rows method reads the result
 * back from the widgets, so it reports what the last setAmounts left on show.
 */
#include "features/pos/presentation/widgets/checkout_payment_analysis.h"

#include "features/pos/presentation/widgets/checkout_block_rows.h"
#include "features/pos/presentation/widgets/pos_cart_panel_amounts.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kGreen = u"{green}"_s;
const QString kOrange = u"{orange}"_s;

QString textStyle(const QString &colour, bool bold)
{
    return u"color:%1;%2"_s.arg(colour, bold ? u" font-weight:bold;"_s : QString());
}

} // namespace

// The rows take m_box as their parent, so m_box has to stay declared before them in the class:
// members are initialised in declaration order, whatever this list says.
CheckoutPaymentAnalysis::CheckoutPaymentAnalysis(QWidget *parent)
    : QFrame(parent), m_hint(new QLabel(kHint, this)), m_box(new QFrame(this)),
      m_paid(new CheckoutAmountRow(kPaidLabel, textStyle(u"{text}"_s, true), m_box)),
      m_salePart(new CheckoutAmountRow(kSalePartLabel, textStyle(u"{text}"_s, false), m_box)),
      m_debtPart(new CheckoutAmountRow(kDebtPartLabel, textStyle(kGreen, false), m_box)),
      m_remainder(new CheckoutAmountRow(kRemainderLabel, textStyle(kOrange, false), m_box)),
      m_outcome(new CheckoutAmountRow(QString(), QString(), m_box)), m_exact(new QWidget(m_box))
{
    setObjectName(u"checkoutPaymentAnalysis"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    m_hint->setObjectName(u"checkoutAnalysisHint"_s);
    m_hint->setStyleSheet(PosPalette{}.styled(u"color:{muted}; font-style:italic;"_s));
    m_hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_hint);
    m_box->setObjectName(u"checkoutAnalysisBox"_s);
    auto *box = new QVBoxLayout(m_box);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(6);
    for (CheckoutAmountRow *row : {m_paid, m_salePart, m_debtPart, m_remainder, m_outcome})
        box->addWidget(row);
    auto *exactRow = new QHBoxLayout(m_exact);
    exactRow->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(m_exact);
    icon->setPixmap(MaterialIcons::icon(u"check_circle"_s, QColor(kGreen), 20).pixmap(20, 20));
    auto *text = new QLabel(kExactText, m_exact);
    text->setObjectName(u"checkoutAnalysisExact"_s);
    text->setStyleSheet(textStyle(kGreen, true));
    exactRow->addStretch(1);
    exactRow->addWidget(icon);
    exactRow->addWidget(text);
    exactRow->addStretch(1);
    box->addWidget(m_exact);
    layout->addWidget(m_box);
    setAmounts(0, 0, 0);
}

bool CheckoutPaymentAnalysis::showsHint() const { return m_amounts.paid <= 0; }

void CheckoutPaymentAnalysis::setAmounts(double paidAmount, double previousDebt, double totalAmount, CheckoutShare share)
{
    // The arguments change places here: this method takes paid, debt, total, while compute takes
    // total, paid, debt. All are doubles, so a swapped pair would still compile.
    m_amounts = CheckoutAmounts::compute(totalAmount, paidAmount, previousDebt, share);
    const bool hint = showsHint();
    m_hint->setVisible(hint);
    m_box->setVisible(!hint);
    if (hint)
        return;

    const CheckoutAmounts &a = m_amounts;
    // Judged in whole dinars: a fraction left by the old debt is no change and no debt.
    const double change = CheckoutAmounts::whole(a.change);
    const double owed = CheckoutAmounts::whole(a.owedAfter());
    const bool covered = owed <= 0;
    // The id selector relies on the object name given in the constructor. QLabel derives from
    // QFrame, so a bare QFrame rule would draw a border round the labels too.
    checkout_rows::setStyleSheet(
        m_box, u"QFrame#checkoutAnalysisBox { background:%1; border:1px solid %2; border-radius:10px; }"
               " QLabel { background:transparent; border:none; }"_s
                   .arg(covered ? u"{greenTint}"_s : u"{orangeTint}"_s, covered ? kGreen : kOrange));
    m_paid->setAmount(pos_cart_text::iqd(a.paid));
    // With an old debt the paid amount is shared out; the rows say where each part goes, as the
    // road records it.
    const bool shared = a.previousDebt > 0;
    m_salePart->setVisible(shared);
    m_debtPart->setVisible(shared && a.debtPart > 0);
    m_remainder->setVisible(shared && a.remainder > 0);
    m_salePart->setAmount(pos_cart_text::iqd(a.salePart));
    m_debtPart->setAmount(pos_cart_text::iqd(a.debtPart));
    m_remainder->setAmount(pos_cart_text::iqd(a.remainder));
    // The next two conditions are opposites, so either the outcome row or the exact-match row
    // shows, not both.
    m_outcome->setVisible(change > 0 || owed > 0);
    m_exact->setVisible(change <= 0 && owed <= 0);
    // The icon follows the outcome only when the outcome changes, so a keystroke that keeps it
    // redraws no pixmap.
    if (change > 0) {
        // The outcome row is built with an empty label, so the first outcome always gets its style
        // and icon here. The amount is set outside the check because it can change while the
        // outcome stays.
        if (m_outcome->label() != kChangeLabel) {
            m_outcome->setLabel(kChangeLabel);
            m_outcome->setStyle(textStyle(kGreen, true));
            m_outcome->setIcon(MaterialIcons::icon(u"trending_up"_s, QColor(kGreen), 20).pixmap(20, 20));
        }
        m_outcome->setAmount(pos_cart_text::iqd(a.change));
    } else if (owed > 0) {
        if (m_outcome->label() != kOwedLabel) {
            m_outcome->setLabel(kOwedLabel);
            m_outcome->setStyle(textStyle(kOrange, true));
            m_outcome->setIcon(MaterialIcons::icon(u"trending_down"_s, QColor(kOrange), 20).pixmap(20, 20));
        }
        m_outcome->setAmount(pos_cart_text::iqd(a.owedAfter()));
    }
}

QList<QPair<QString, QString>> CheckoutPaymentAnalysis::rows() const
{
    QList<QPair<QString, QString>> shown;
    // The early return in setAmounts leaves older figures in the hidden rows, so they must not be
    // read while the hint shows.
    if (showsHint())
        return shown;
    for (const CheckoutAmountRow *row : {m_paid, m_salePart, m_debtPart, m_remainder, m_outcome})
        if (row->shown())
            shown.append({row->label(), row->amount()});
    // isHidden reads the widget's own flag as setAmounts left it. isVisible would also be false
    // whenever a parent is not on screen.
    if (!m_exact->isHidden())
        shown.append({kExactText, QString()});
    return shown;
}

} // namespace norvale
