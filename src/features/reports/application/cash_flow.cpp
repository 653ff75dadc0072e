/*
 * Sums a period's cash flow from lists already read. Only owner transactions and cash movements
 * are tested against the period here; sales, returns, installments, online orders and expenses are
 * added as given, so the caller must pass those of the period alone. Opening and closing cash come
 * from the movements, not from the sums by category.
 */
#include "features/reports/application/cash_flow.h"

#include "features/reports/application/ledger_journal.h"
#include "features/reports/application/report_currency.h"
#include "features/reports/application/signed_movement_amount.h"

#include <cmath>

namespace norvale {

double cashShareOfSale(const Sale &sale)
{
    QVariantList entries;
    entries.reserve(sale.paymentMethods.size());
    for (const QVariantMap &entry : sale.paymentMethods)
        entries.append(entry);
    // A sale keeps its payments as entries; one stored without any was paid in cash.
    return ledger_journal::splitPaidAmount(entries, QVariant(), sale.paidInPrimaryCurrency).cash;
}

bool isCashRefund(const ReturnTransaction &ret)
{
    // A recorded settlement overrides the refund method: a refund marked cash but settled
    // otherwise takes nothing from the cash.
    if (ret.refundSettlement)
        return *ret.refundSettlement == u"cash";
    return ret.refundMethod == RefundMethod::cash;
}

CashFlowData buildCashFlow(const CashFlowInputs &in)
{
    CashFlowData d;
    d.currency = in.currency;
    // Both ends belong to the period.
    auto inPeriod = [&](const Timestamp &at) { return !(at < in.startDate) && !(in.endDate < at); };

    double salesCash = 0;
    for (const Sale &sale : in.sales)
        salesCash += cashShareOfSale(sale);
    double refunds = 0;
    for (const ReturnTransaction &ret : in.returns) {
        if (isCashRefund(ret))
            refunds += ret.refundAmountInPrimaryCurrency;
    }
    double installments = 0;
    for (const InstallmentPayment &p : in.installmentPayments)
        installments += p.amount;
    // Sales cash of 1000, refunds of 200 and installments of 150 give 950.
    d.cashFromCustomers = salesCash - refunds + installments;

    const double rate = ReportCurrency::usableRate(in.currentRate);
    for (const OnlineOrder &order : in.onlineOrders) {
        // An order counts only once delivered and only if paid on delivery.
        if (order.status == OrderStatus::delivered && order.paymentMethod == PaymentMethod::cashOnDelivery)
            d.cashFromOnlineStore += ReportCurrency::orderAmountInPrimaryCurrency(order, order.total, rate);
    }

    for (const ExpenseRecord &e : in.expenses)
        d.operatingExpenses += e.amountInPrimaryCurrency;

    int ownerCount = 0;
    for (const OwnerTransaction &t : in.ownerTransactions) {
        if (!inPeriod(t.date))
            continue;
        // Counted before its type is looked at, so a type not listed below adds to the count but
        // to no sum.
        ++ownerCount;
        if (t.type == u"deposit" || t.type == u"investment")
            d.ownerInvestments += t.amountInPrimaryCurrency;
        else if (t.type == u"withdrawal")
            d.ownerWithdrawals += t.amountInPrimaryCurrency;
        else if (t.type == u"loan_received")
            d.loansReceived += t.amountInPrimaryCurrency;
        else if (t.type == u"loan_payment")
            d.loanRepayments += t.amountInPrimaryCurrency;
    }

    double inPeriodCash = 0;
    for (const CashMovement &m : in.cashMovements) {
        const double signedAmount = signedMovementAmount(m);
        // Earlier movements make up the opening cash and later ones are ignored. With +500 before
        // the start, then +200 and -50 within the period, opening is 500 and closing 650.
        if (m.createdAt < in.startDate) {
            d.openingCash += signedAmount;
        } else if (!(in.endDate < m.createdAt)) {
            inPeriodCash += signedAmount;
            // Every payment to a supplier leaves the drawer as such a movement, on an order or
            // not, on the day it was paid: each counts once.
            if (m.type == CashMovementType::purchasePayment)
                d.cashToSuppliers += std::abs(m.amountInPrimaryCurrency);
        }
    }
    d.closingCash = d.openingCash + inPeriodCash;

    // Returns, installments, online orders and cash movements are not counted.
    d.transactionCount = int(in.sales.size() + in.expenses.size()) + ownerCount;
    return d;
}

} // namespace norvale
