#pragma once

#include "features/installments/presentation/installment_checkout_dialog.h"
#include "features/pos/application/checkout_payment.h"

namespace norvale {

// The installment dialog's answer as the completion request takes it; both installment roads
// (the checkout page's and the cart panel's) hand it over the same way.
inline CheckoutInstallment checkoutInstallmentOf(const InstallmentConfig &config)
{
    CheckoutInstallment terms;
    terms.downPayment = config.downPayment;
    terms.numberOfInstallments = config.numberOfInstallments;
    terms.dayOfMonth = config.dayOfMonth;
    terms.installmentAmount = config.installmentAmount;
    terms.notes = config.notes;
    return terms;
}

} // namespace norvale
