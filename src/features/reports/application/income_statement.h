#pragma once

#include "core/base/timestamp.h"
#include "features/expenses/domain/expense_record.h"
#include "features/installments/domain/installment_payment.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/reports/application/financial_facts.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <utility>

namespace norvale {

// A shop's profit and loss for a period, in its primary currency. Revenue counts when the sale is
// made, so the installments collected in the period are shown for information and enter no
// profit.
struct IncomeStatementData {
    double netPosRevenue = 0;
    double onlineRevenue = 0;
    double posCogs = 0;
    double onlineCogs = 0;
    double operatingExpenses = 0;
    // Summed by the category's label, in the order each label first occurs.
    QList<std::pair<QString, double>> expensesByCategory;
    double inventoryLosses = 0;
    int posSaleCount = 0;
    int onlineOrderCount = 0;
    double installmentCollections = 0;
    int installmentPaymentCount = 0;
    QString currency = QStringLiteral("IQD");
    Timestamp startDate;
    Timestamp endDate;

    double totalRevenue() const { return netPosRevenue + onlineRevenue; }
    double totalCogs() const { return posCogs + onlineCogs; }
    double grossProfit() const { return totalRevenue() - totalCogs(); }
    double operatingProfit() const { return grossProfit() - operatingExpenses; }
    double netProfit() const { return operatingProfit() - inventoryLosses; }
    // Percentages of the total revenue; 0 when the revenue is exactly 0.
    double grossProfitMargin() const { return marginOf(grossProfit()); }
    double operatingProfitMargin() const { return marginOf(operatingProfit()); }
    double netProfitMargin() const { return marginOf(netProfit()); }
    // The total revenue per sale and delivered order; 0 without any.
    double averageTransactionValue() const;
    int transactionCount() const { return posSaleCount + onlineOrderCount; }

    // Over the figures the statement is made of; the categories and the installments take no part.
    friend bool operator==(const IncomeStatementData &a, const IncomeStatementData &b);

private:
    double marginOf(double profit) const { return totalRevenue() == 0 ? 0 : profit / totalRevenue() * 100; }
};

std::size_t qHash(const IncomeStatementData &data, std::size_t seed = 0);

// What an income statement is computed from, as its sources read them.
struct IncomeStatementInputs {
    QString currency = QStringLiteral("IQD");
    Timestamp startDate;
    Timestamp endDate;
    CoreSalesFacts facts;
    QList<ExpenseRecord> expenses;
    QList<InventoryMovement> movements;
    // Each product's cost price in the primary currency, by id (deleted products are absent).
    QHash<QString, double> productCosts;
    QList<InstallmentPayment> installmentPayments;
};

// Stock that left the shop without a sale: every manual decrease (damage, expiry, bulk, by hand)
// and every shortage a stock count found. A surplus a count found is no income.
bool isInventoryLoss(const InventoryMovement &movement);

// The statement of the inputs. Payments to suppliers are stock bought, not operating costs: they
// stay out of the expenses. Losses are valued at the product's cost (0 for a product not costed).
IncomeStatementData buildIncomeStatement(const IncomeStatementInputs &inputs);

} // namespace norvale
