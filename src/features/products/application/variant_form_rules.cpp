/*
 * Turns the typed text of a variant form into a ProductVariant, for a new variant or for an edit
 * of a stored one. Both paths rebuild the attributes from the rows and share one step for prices,
 * cost and the active flag; the new-variant path also settles ids, sku, stock and barcode. Nothing
 * here keeps state or reads a clock: the time, dollar rate and taken skus come in as arguments, so
 * equal input gives equal output.
 */
#include "features/products/application/variant_form_rules.h"

#include "shared/utils/barcode_utils.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

VariantAttributes VariantFormRules::attributesFromRows(const QList<Row> &rows)
{
    VariantAttributes attributes;
    for (const auto &[name, value] : rows) {
        if (name.isEmpty() || value.isEmpty())
            continue;
        bool replaced = false;
        for (auto &entry : attributes) {
            if (entry.first == name) {
                entry.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            attributes.append({name, value});
    }
    return attributes;
}

std::optional<double> VariantFormRules::readNumber(const QString &text)
{
    // The parse below uses the C locale, whose decimal point is a dot, so the Arabic decimal
    // separator is replaced first: "12٫5" becomes "12.5".
    const QString latin = BarcodeUtils::normalize(QStringView(text).trimmed()).replace(u'٫', u'.');
    if (latin.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(latin, &ok);
    // Qt's parser accepts "inf" and "nan" as numbers; the finite check keeps them out of prices
    // and stock.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString VariantFormRules::barcodePrefix(QStringView shopId)
{
    QString digits;
    for (QChar c : shopId) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        if (digits.size() == 2)
            break;
    }
    // An id with one digit, such as "shop7b", gives "07"; one without digits gives "00".
    while (digits.size() < 2)
        digits.prepend(u'0');
    return digits;
}

QString VariantFormRules::generateSku(const QString &productId, const VariantAttributes &attributes, qint64 millis,
                                      const QSet<QString> &taken)
{
    QString tag = attributes.isEmpty() ? u"VAR"_s : attributes.first().second;
    if (tag.size() > 3)
        tag = tag.left(3);
    QSet<QString> upper;
    // The candidate sku is upper-cased, so the taken ones are too; otherwise "p1-red-12345" would
    // not count as a clash.
    for (const QString &sku : taken)
        upper.insert(sku.toUpper());
    for (qint64 stamp = millis;; ++stamp) {
        // Dropping eight digits turns 1700000012345 into "12345". If that sku is taken, the next
        // pass tries 12346.
        const QString sku = (productId + u'-' + tag + u'-' + QString::number(stamp).mid(8)).toUpper();
        if (!upper.contains(sku))
            return sku;
    }
}

double VariantFormRules::costInDinars(double cost, const QString &currency, double usdRate)
{
    return currency == u"USD"_s ? cost * usdRate : cost;
}

void VariantFormRules::applyPricesAndCost(ProductVariant &v, const Fields &fields, double usdRate)
{
    const double price = readNumber(fields.price).value_or(0);
    const double cost = readNumber(fields.cost).value_or(0);
    // A blank or unreadable tier takes the retail price, but a typed 0 stays 0: with retail 5000,
    // "" gives 5000 and "0" gives 0.
    const auto tier = [price](const QString &text) {
        return text.trimmed().isEmpty() ? price : readNumber(text).value_or(price);
    };
    v.pricesIqd.insert(u"retail"_s, price);
    v.pricesIqd.insert(u"wholesale"_s, tier(fields.wholesale));
    v.pricesIqd.insert(u"vip"_s, tier(fields.vip));
    // The cost is kept twice: 10 USD at a rate of 1500 stores 15000 here and the typed 10 below,
    // beside its currency.
    v.costPriceInPrimaryCurrency = costInDinars(cost, fields.costCurrency, usdRate);
    v.lastPurchaseCurrency = fields.costCurrency;
    v.lastUnitCostInPurchaseCurrency = cost;
    v.isActive = fields.active;
}

ProductVariant VariantFormRules::newVariant(const Fields &fields, const QString &productId, const QString &shopId,
                                            double usdRate, qint64 millis, const QSet<QString> &takenSkus)
{
    ProductVariant v;
    v.productId = productId;
    v.shopId = shopId;
    v.attributes = attributesFromRows(fields.rows);
    const QString sku = fields.sku.trimmed();
    // The attributes must be set by now, since a generated sku takes its tag from the first of
    // them.
    v.sku = sku.isEmpty() ? generateSku(productId, v.attributes, millis, takenSkus) : sku;
    applyPricesAndCost(v, fields, usdRate);
    // The cast drops a fraction, so "7.9" gives 7; blank or unreadable text gives 0.
    v.stock = static_cast<int>(readNumber(fields.stock).value_or(0));
    const QString barcode = BarcodeUtils::normalize(QStringView(fields.barcode).trimmed());
    if (!barcode.isEmpty())
        v.barcode = barcode;
    return v;
}

ProductVariant VariantFormRules::editedVariant(const Fields &fields, const ProductVariant &stored, double usdRate)
{
    ProductVariant v = stored;
    // The list is replaced, not merged: an attribute whose row was removed from the form is gone
    // from the result.
    v.attributes = attributesFromRows(fields.rows);
    applyPricesAndCost(v, fields, usdRate);
    return v;
}

} // namespace norvale
