/*
 * Builds one day's sales summary step by step and copies the state that publishes it. The builder
 * keeps a running summary: sales and installment payments go into payment buckets through
 * addToBucket, while the day's sales figures are set as a whole. build returns a copy with the
 * gross profit worked out.
 */
#include "features/reports/domain/daily_sales_summary.h"

namespace norvale {

std::optional<PaymentMethodSummary> DailySalesSummary::paymentMethod(const QString &key) const
{
    for (const PaymentMethodSummary &bucket : paymentMethods) {
        if (bucket.method == key)
            return bucket;
    }
    return std::nullopt;
}

DailySalesSummaryBuilder::DailySalesSummaryBuilder(QDate date, double openingBalance,
                                                   std::optional<double> closingBalance)
{
    m_summary.date = date;
    m_summary.openingBalanceInPrimaryCurrency = openingBalance;
    m_summary.closingBalanceInPrimaryCurrency = closingBalance.value_or(openingBalance);
}

void DailySalesSummaryBuilder::setSalesFigures(int transactionCount, double totalSales, double totalCost,
                                               double totalRefunds)
{
    // These assignments replace earlier figures and do not add to them, so the caller passes
    // totals for the whole day.
    m_summary.transactionCount = transactionCount;
    m_summary.totalSalesInPrimaryCurrency = totalSales;
    m_summary.totalCostInPrimaryCurrency = totalCost;
    m_summary.totalRefundsInPrimaryCurrency = totalRefunds;
}

void DailySalesSummaryBuilder::addToBucket(const QString &key, double amount)
{
    // Reusing a matching bucket keeps keys unique, which paymentMethod relies on when it returns
    // the first match. New keys go to the end, preserving the order of first use.
    for (PaymentMethodSummary &bucket : m_summary.paymentMethods) {
        if (bucket.method == key) {
            bucket = bucket.addAmount(amount);
            return;
        }
    }
    m_summary.paymentMethods.append(PaymentMethodSummary::empty(key).addAmount(amount));
}

void DailySalesSummaryBuilder::addSale(const QList<PaymentShare> &shares)
{
    for (const PaymentShare &share : shares) {
        addToBucket(share.key, share.amount);
        if (share.key == kCredit)
            m_summary.creditSalesInPrimaryCurrency += share.amount;
    }
}

void DailySalesSummaryBuilder::addInstallmentPayment(const QString &method, double amount)
{
    // Written as a negation so that NaN is turned away along with zero and negative amounts.
    if (!(amount > 0))
        return;
    m_summary.totalInstallmentPaymentsInPrimaryCurrency += amount;
    ++m_summary.installmentPaymentCount;
    // The prefix keeps installments apart from sales: an empty method lands in "installment_cash",
    // not in "cash".
    addToBucket(kInstallmentPrefix + (method.isEmpty() ? QStringLiteral("cash") : method), amount);
}

DailySalesSummary DailySalesSummaryBuilder::build() const
{
    DailySalesSummary s = m_summary;
    // Worked out on the copy at the end, so the order of the earlier calls does not matter. Sales
    // of 100, refunds of 10 and cost of 60 give 30.
    s.grossProfitInPrimaryCurrency =
        s.totalSalesInPrimaryCurrency - s.totalRefundsInPrimaryCurrency - s.totalCostInPrimaryCurrency;
    return s;
}

DailySalesSummaryState DailySalesSummaryState::copyWith(bool loading, std::optional<QString> error,
                                                        std::optional<DailySalesSummary> newSummary,
                                                        std::optional<QDate> newDate) const
{
    DailySalesSummaryState s = *this;
    s.isLoading = loading;
    s.errorMessage = std::move(error);
    // An absent summary means keep the current one, so this method cannot clear it.
    if (newSummary)
        s.summary = std::move(newSummary);
    if (newDate)
        s.selectedDate = *newDate;
    return s;
}

} // namespace norvale
