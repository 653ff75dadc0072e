#pragma once

#include "core/base/timestamp.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/clients/domain/client.h"
#include "features/deposits/domain/owner_transaction.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/products/domain/product.h"
#include "features/suppliers/domain/supplier.h"

#include <QList>
#include <QString>

#include <limits>
#include <optional>

namespace norvale {

// What a shop owns against what it owes, as of an instant, in its primary currency. Only the cash
// and the owner's transactions honour the instant; the stock, the clients' and the suppliers'
// debts are the records' balances now. Retained earnings are the balancing figure, since no
// ledger stands beneath the sheet: the balance check only catches rounding.
struct BalanceSheetData {
    double cash = 0;
    double inventoryValue = 0;
    double accountsReceivable = 0;
    double equipment = 0;
    double furniture = 0;
    double otherFixedAssets = 0;
    double accountsPayable = 0;
    double shortTermLoans = 0;
    double otherCurrentLiabilities = 0;
    double longTermLoans = 0;
    double ownerCapital = 0;
    double retainedEarnings = 0;
    QString currency = QStringLiteral("IQD");
    // The sheet is drawn up for a day before today: its stock and debts are today's balances
    // beside the cash and capital of that day, so its balance proves nothing for that day.
    bool isPastDate = false;

    double currentAssets() const { return cash + inventoryValue + accountsReceivable; }
    double fixedAssets() const { return equipment + furniture + otherFixedAssets; }
    double totalAssets() const { return currentAssets() + fixedAssets(); }
    double currentLiabilities() const { return accountsPayable + shortTermLoans + otherCurrentLiabilities; }
    double longTermLiabilities() const { return longTermLoans; }
    double totalLiabilities() const { return currentLiabilities() + longTermLiabilities(); }
    double totalEquity() const { return ownerCapital + retainedEarnings; }
    double totalLiabilitiesAndEquity() const { return totalLiabilities() + totalEquity(); }
    double balanceCheck() const { return totalAssets() - totalLiabilitiesAndEquity(); }
    bool isBalanced() const;
    double workingCapital() const { return currentAssets() - currentLiabilities(); }
    // Positive infinity on a denominator of exactly 0.
    double currentRatio() const { return ratio(currentAssets(), currentLiabilities()); }
    double debtToEquityRatio() const { return ratio(totalLiabilities(), totalEquity()); }

private:
    static double ratio(double over, double under)
    {
        return under == 0 ? std::numeric_limits<double>::infinity() : over / under;
    }
};

// The shop's records a sheet is made of, as its sources read them.
struct BalanceSheetInputs {
    QString currency = QStringLiteral("IQD");
    Timestamp asOfDate;
    bool isPastDate = false;
    QList<CashMovement> cashMovements;
    QList<Product> products;
    // None when the layers could not be read: the stock is then valued at the products' cost.
    std::optional<QList<CostLayer>> costLayers;
    QList<Client> clients;
    QList<Supplier> suppliers;
    QList<OwnerTransaction> ownerTransactions;
};

// The value of exactly `product.stock` units: its open layers taken newest first (first in, first
// out leaves the newest on the shelf) up to the stock, and any units beyond the layers at the
// product's cost price. A product at 0 or below is worth nothing.
double stockValueOf(const Product &product, QList<CostLayer> layers);
// Every product's stock value; without layers, every product at its cost price.
double inventoryValueOf(const QList<Product> &products, const std::optional<QList<CostLayer>> &layers);

BalanceSheetData buildBalanceSheet(const BalanceSheetInputs &inputs);

} // namespace norvale
