#include "features/pos/presentation/widgets/checkout_payment_analysis.h"

#include "features/pos/presentation/widgets/checkout_block_rows.h"
#include "features/pos/presentation/widgets/pos_cart_panel_amounts.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kGreen = u"#15803D"_s;
const QString kOrange = u"#C2410C"_s;

} // namespace

CheckoutPaymentAnalysis::CheckoutPaymentAnalysis(QWidget *parent)
    : QFrame(parent), m_hint(new QLabel(kHint, this)), m_box(new QFrame(this)), m_boxLayout(new QVBoxLayout(m_box))
{
    setObjectName(u"checkoutPaymentAnalysis"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    m_hint->setObjectName(u"checkoutAnalysisHint"_s);
    m_hint->setStyleSheet(u"color:#64748B; font-style:italic;"_s);
    m_hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_hint);
    m_box->setObjectName(u"checkoutAnalysisBox"_s);
    m_boxLayout->setContentsMargins(12, 10, 12, 10);
    m_boxLayout->setSpacing(6);
    layout->addWidget(m_box);
    setAmounts(0, 0, 0);
}

bool CheckoutPaymentAnalysis::showsHint() const { return m_amounts.paid <= 0; }

void CheckoutPaymentAnalysis::setAmounts(double paidAmount, double previousDebt, double totalAmount)
{
    m_amounts = CheckoutAmounts::compute(totalAmount, paidAmount, previousDebt);
    m_rows.clear();
    checkout_rows::clear(m_boxLayout);
    const bool hint = showsHint();
    m_hint->setVisible(hint);
    m_box->setVisible(!hint);
    if (hint)
        return;

    const CheckoutAmounts &a = m_amounts;
    const bool covered = a.owedAfter() <= 0;
    const QString tone = covered ? kGreen : kOrange;
    m_box->setStyleSheet(u"QFrame#checkoutAnalysisBox { background:%1; border:1px solid %2; border-radius:10px; }"
                         " QLabel { background:transparent; border:none; }"_s
                             .arg(covered ? u"#F0FDF4"_s : u"#FFF7ED"_s, tone));
    addRow(kPaidLabel, a.paid, u"#1E293B"_s, true, QString());
    // With an old debt the paid amount is shared out; the rows say where each part goes, as the
    // road records it.
    if (a.previousDebt > 0) {
        addRow(kSalePartLabel, a.salePart, u"#334155"_s, false, QString());
        if (a.debtPart > 0)
            addRow(kDebtPartLabel, a.debtPart, kGreen, false, QString());
        if (a.remainder > 0)
            addRow(kRemainderLabel, a.remainder, kOrange, false, QString());
    }
    if (a.change > 0) {
        addRow(kChangeLabel, a.change, kGreen, true, u"trending_up"_s);
    } else if (a.owedAfter() > 0) {
        addRow(kOwedLabel, a.owedAfter(), kOrange, true, u"trending_down"_s);
    } else {
        auto *row = new QHBoxLayout;
        auto *icon = new QLabel(m_box);
        icon->setPixmap(MaterialIcons::icon(u"check_circle"_s, QColor(kGreen), 20).pixmap(20, 20));
        auto *text = new QLabel(kExactText, m_box);
        text->setObjectName(u"checkoutAnalysisExact"_s);
        text->setStyleSheet(u"color:%1; font-weight:bold;"_s.arg(kGreen));
        row->addStretch(1);
        row->addWidget(icon);
        row->addWidget(text);
        row->addStretch(1);
        m_boxLayout->addLayout(row);
        m_rows.append({kExactText, QString()});
    }
}

void CheckoutPaymentAnalysis::addRow(const QString &label, double amount, const QString &colour, bool bold,
                                     const QString &icon)
{
    const QString figure = pos_cart_text::iqd(amount);
    checkout_rows::add(m_boxLayout, m_box, label, figure,
                       u"color:%1;%2"_s.arg(colour, bold ? u" font-weight:bold;"_s : QString()));
    if (!icon.isEmpty()) {
        auto *mark = new QLabel(m_box);
        mark->setPixmap(MaterialIcons::icon(icon, QColor(colour), 20).pixmap(20, 20));
        static_cast<QHBoxLayout *>(m_boxLayout->itemAt(m_boxLayout->count() - 1)->layout())->insertWidget(0, mark);
    }
    m_rows.append({label, figure});
}

} // namespace norvale
