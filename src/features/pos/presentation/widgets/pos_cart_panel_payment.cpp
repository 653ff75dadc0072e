// The cart panel's one-tap sales: a cash sale, a debt sale and an installment sale of the whole
// cart, straight from the summary.

#include "features/pos/presentation/widgets/pos_cart_panel.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {

QCoro::Task<void> PosCartPanel::_processFastPayment(bool)
{
    throw std::logic_error("the one-tap sale is not built yet");
    co_return;
}

QCoro::Task<void> PosCartPanel::_processInstallmentPayment()
{
    throw std::logic_error("the one-tap installment sale is not built yet");
    co_return;
}

QString PosCartPanel::_installmentPlannedText(int installments, double installmentAmount)
{
    return u"✅ سجّلت خطة التقسيط: "_s + QString::number(installments) + u" قسط × "_s
           + QString::number(installmentAmount, 'f', 0) + u" د.ع"_s;
}

} // namespace norvale
