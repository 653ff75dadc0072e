#pragma once

#include "features/products/domain/product_variant.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace norvale {

// What the variant dialog turns its fields into, apart from its widgets.
class VariantFormRules {
public:
    using Row = std::pair<QString, QString>;  // name, value

    struct Fields {
        QList<Row> rows;
        QString cost;
        QString costCurrency = QStringLiteral("IQD");
        QString price;
        QString wholesale;
        QString vip;
        QString stock;
        QString sku;
        QString barcode;
        bool active = true;
    };

    // Rows with both a name and a value, in order; a later row of the same name replaces the
    // earlier one's value.
    static VariantAttributes attributesFromRows(const QList<Row> &rows);
    // A typed amount (Arabic-Indic digits read as Latin ones); none when it is not a number.
    static std::optional<double> readNumber(const QString &text);
    // The first two digits of the shop id, padded on the left with "0".
    static QString barcodePrefix(QStringView shopId);
    // "{productId}-{tag}-{stamp}" in upper case: the tag the first value's first three characters
    // ("VAR" without one), the stamp the last five digits of `millis`. A sku that `taken` holds
    // (compared in upper case) takes the next stamp.
    static QString generateSku(const QString &productId, const VariantAttributes &attributes, qint64 millis,
                               const QSet<QString> &taken = {});
    // The dinar cost of a typed cost: a dollar cost at the rate, a dinar cost as it is.
    static double costInDinars(double cost, const QString &currency, double usdRate);

    // A new variant from the fields (sku generated when blank).
    static ProductVariant newVariant(const Fields &fields, const QString &productId, const QString &shopId,
                                     double usdRate, qint64 millis, const QSet<QString> &takenSkus);
    // The stored variant with only what the dialog shows and the person can change: the
    // attributes, the three prices, the cost with its currency, the active flag. Stock, sku,
    // barcode, pictures, threshold, margins and dates stay the stored copy's, so a sale made
    // while the dialog was open is not undone.
    static ProductVariant editedVariant(const Fields &fields, const ProductVariant &stored, double usdRate);

private:
    static void applyPricesAndCost(ProductVariant &variant, const Fields &fields, double usdRate);
};

} // namespace norvale
