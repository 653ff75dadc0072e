#pragma once

#include "core/base/timestamp.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/deposits/domain/owner_transaction.h"
#include "features/expenses/domain/expense_record.h"
#include "features/installments/domain/installment_payment.h"
#include "features/online_store/domain/online_order.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/domain/sale.h"

#include <QList>
#include <QString>

namespace norvale {

// Where a period's cash came from and where it went, held against the cash the drawer's movements
// say the shop had. Amounts in the primary currency; the outflows are the sums paid out.
struct CashFlowData {
    double cashFromCustomers = 0;
    double cashFromOnlineStore = 0;
    double cashToSuppliers = 0;
    double operatingExpenses = 0;
    double ownerInvestments = 0;
    double ownerWithdrawals = 0;
    double loansReceived = 0;
    double loanRepayments = 0;
    // The signed drawer movements before the period, and with the period's added.
    double openingCash = 0;
    double closingCash = 0;
    QString currency = QStringLiteral("IQD");
    int transactionCount = 0;

    double netOperatingCashFlow() const
    {
        return cashFromCustomers + cashFromOnlineStore - cashToSuppliers - operatingExpenses;
    }
    double netFinancingCashFlow() const
    {
        return ownerInvestments + loansReceived - ownerWithdrawals - loanRepayments;
    }
    double netCashChange() const { return netOperatingCashFlow() + netFinancingCashFlow(); }
    double calculatedClosingCash() const { return openingCash + netCashChange(); }
    double reconciliationDifference() const { return closingCash - calculatedClosingCash(); }
    bool hasFinancing() const
    {
        return ownerInvestments > 0 || ownerWithdrawals > 0 || loansReceived > 0 || loanRepayments > 0;
    }

    friend bool operator==(const CashFlowData &, const CashFlowData &) = default;
};

// What a cash flow is computed from. The dated lists hold the period's records; the owner's
// transactions and the drawer's movements are every one of the shop's, filtered here.
struct CashFlowInputs {
    QString currency = QStringLiteral("IQD");
    Timestamp startDate;
    Timestamp endDate;
    QList<Sale> sales;
    QList<ReturnTransaction> returns;
    QList<InstallmentPayment> installmentPayments;
    QList<OnlineOrder> onlineOrders;
    QList<ExpenseRecord> expenses;
    QList<OwnerTransaction> ownerTransactions;
    QList<CashMovement> cashMovements;
    // Dinars per dollar for an online order that stored no rate.
    double currentRate = 0;
};

// The part of a sale's paid amount that went into the drawer, by the general ledger's split of its
// payments: card and transfer shares stay out, as they stay out of the drawer.
double cashShareOfSale(const Sale &sale);

// Whether a return's refund was paid out of the drawer: by its settlement when it has one, else by
// its refund method.
bool isCashRefund(const ReturnTransaction &ret);

CashFlowData buildCashFlow(const CashFlowInputs &inputs);

} // namespace norvale
