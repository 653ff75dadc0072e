#pragma once

#include "core/base/timestamp.h"
#include "features/products/domain/product.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// One variant line of a reviewed invoice line: its value (a size, a colour), its stock, and the
// full attribute map when it came from a size-by-colour matrix.
struct InvoiceVariant {
    QString value;
    int quantity = 0;
    std::optional<QMap<QString, QString>> attributes;

    friend bool operator==(const InvoiceVariant &, const InvoiceVariant &) = default;
};

// One reviewed invoice line as the review hands it to the save: a new product, or stock for
// `matchedProduct`. Amounts are in the shop's primary currency unless named otherwise.
struct InvoiceSaveRow {
    std::optional<Product> matchedProduct;
    QString name;
    QString barcode;
    QString unit;
    // In `unit`; 0 when the typed quantity is no whole number ("2.6" is kept as read by the
    // review and refused here, never rounded into stock).
    int quantity = 0;
    double unitCost = 0;
    double retailPrice = 0;
    double wholesalePrice = 0;
    double vipPrice = 0;
    std::optional<int> lowStockThreshold;
    std::optional<QString> purchaseCurrency;
    std::optional<double> unitCostInPurchaseCurrency;
    std::optional<double> exchangeRate;
    std::optional<QString> purchaseUnit;
    std::optional<QString> saleUnit;
    std::optional<double> conversionFactor;
    std::optional<QString> variantLabel;
    QList<InvoiceVariant> variants;
    std::optional<QString> partNumber;
    QStringList alternateNumbers;
    QStringList fitment;
    std::optional<Timestamp> expiryDate;
    std::optional<QString> batchNumber;
    bool trackSerial = false;
    std::optional<int> defaultWarrantyMonths;
    std::optional<QString> model;
    std::optional<QString> material;
    std::optional<QByteArray> imageBytes;

    bool hasConversion() const
    {
        return conversionFactor && *conversionFactor > 0 && purchaseUnit && !purchaseUnit->isEmpty() && saleUnit
               && !saleUnit->isEmpty();
    }

    friend bool operator==(const InvoiceSaveRow &, const InvoiceSaveRow &) = default;
};

// The invoice's supplier and payment, given when the owner keeps the supplier, with what the
// checks before an order need: the invoice's total, tax and the value of all its lines (every
// line, ticked or not, as edited), in the invoice currency, and the review's save key.
struct InvoicePurchaseContext {
    std::optional<QString> supplierId;
    QString supplierName;
    std::optional<QString> invoiceNumber;
    bool isCredit = false;
    double paidNow = 0;
    bool allReceived = true;
    bool saveSupplier = true;
    bool recordPurchaseOrder = true;
    std::optional<QString> attachmentImageUrl;

    QString invoiceCurrency = QStringLiteral("IQD");
    std::optional<double> invoiceTotal;
    double invoiceTax = 0;
    double linesValue = 0;
    // Made when the review opens: the order's document id comes from it, so a second save of the
    // same review finds the order and writes nothing.
    QString saveKey;
};

// What a save did. `failed` counts the rows the checks left out, each named in `refusedNames`
// with its reason in `refusals`; the order's figures are those stored.
struct InvoiceSaveOutcome {
    int created = 0;
    int updated = 0;
    int failed = 0;
    bool purchaseRecorded = false;
    std::optional<QString> orderNumber;
    double orderTotal = 0;
    double paid = 0;
    std::optional<double> remainingDebt;
    QStringList refusedNames;
    QStringList refusals;
    // The review was saved before (its order is stored): nothing was written this time.
    bool alreadySaved = false;
    // A save of this executor was still running: this call did nothing.
    bool ignoredWhileBusy = false;
};

} // namespace norvale
