#pragma once

#include "features/products/domain/product.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// A product as the add form, the bulk-entry table, a spreadsheet import or a barcode scan hands
// it to the entry service. Absent fields take the defaults below.
struct ProductDraft {
    QString name;
    std::optional<QString> description;
    std::optional<QString> category;
    // The brand's name, never its id.
    std::optional<QString> brand;
    PriceMap pricesIqd;
    PriceMap pricesUsd;
    // Unit cost in dinars.
    std::optional<double> cost;
    int initialStock = 0;
    std::optional<QString> location;
    std::optional<QString> unit;
    // As typed or imported: ISO-8601, or day/month/year.
    std::optional<QString> expiryDate;
    std::optional<QString> batchNumber;
    bool enableExpiryAlerts = false;
    std::optional<int> alertBeforeDays;
    bool useFEFO = false;
    std::optional<int> lowStockThreshold;
    // The code the user or the supplier's label wishes.
    std::optional<QString> barcode;
    QStringList imageUrls;
    bool hasVariants = false;
    bool trackSerial = false;
    std::optional<int> defaultWarrantyMonths;
    // "USD" or "IQD": the currency the unit cost below was paid in.
    std::optional<QString> lastPurchaseCurrency;
    std::optional<double> lastUnitCostInPurchaseCurrency;
    std::optional<QString> purchaseUnit;
    std::optional<QString> saleUnit;
    std::optional<double> conversionFactor;
    bool hasUnitConversion = false;
    bool showInOnlineStore = true;
    std::optional<QString> partNumber;
    QStringList alternateNumbers;
    QStringList fitment;
    std::optional<QString> model;
    std::optional<QString> material;

    friend bool operator==(const ProductDraft &, const ProductDraft &) = default;
};

} // namespace norvale
