/*
 * Computes the product detail screen's stat cards, batch rows, variant columns and purchase line
 * as ready texts with a tone. The methods are static and keep no state; the product, the viewer's
 * access and the current time come in as arguments. Amounts pass through wholeDinars before they
 * are compared or shown, except dollar costs, which keep two decimals. Days are counted on Iraq's
 * calendar, so the expiry text and its countdown agree.
 */
#include "features/products/application/product_detail_rules.h"

#include "shared/utils/shop_date_utils.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

qint64 ProductDetailRules::wholeDinars(double amount)
{
    // Converting NaN or an infinity to an integer is undefined behaviour, so those become 0 first.
    if (!std::isfinite(amount))
        return 0;
    return static_cast<qint64>(std::trunc(amount));
}

qint64 ProductDetailRules::marginPercent(qint64 retail, qint64 cost)
{
    if (retail <= 0)
        return 0;
    // Retail 3000 and cost 2000 give 33.3, cut to 33. A cost above retail gives a negative margin:
    // 1000 and 1500 give -50.
    return static_cast<qint64>(std::trunc(static_cast<double>(retail - cost) / static_cast<double>(retail) * 100.0));
}

bool ProductDetailRules::isLowStock(int stock, std::optional<int> threshold)
{
    return stock <= threshold.value_or(10);
}

QList<ProductDetailRules::StatCard> ProductDetailRules::keyFigures(const Product &product,
                                                                   const CatalogueAccess &access)
{
    // Both amounts are cut before the subtraction so the profit matches the figures on the cards:
    // 1500.9 and 1000.2 show 1500, 1000 and 500.
    const qint64 retail = wholeDinars(product.retailPriceIqd());
    const qint64 cost = wholeDinars(product.costPriceInPrimaryCurrency.value_or(0));
    const bool low = isLowStock(product.stock, product.lowStockThreshold);
    QList<StatCard> cards;
    cards.append({u"price"_s, u"السعر"_s, QString::number(retail) + u" دينار"_s, u"سعر البيع"_s, Tone::blue});
    cards.append({u"stock"_s, u"المخزون"_s, QString::number(product.stock), low ? u"مخزون منخفض!"_s : u"متوفر"_s,
                  low ? Tone::pink : Tone::green});
    if (access.seesCostFigures())
        cards.append({u"cost"_s, u"التكلفة"_s, QString::number(cost) + u" د.ع"_s, u"سعر الشراء"_s, Tone::orange});
    if (access.seesProfit()) {
        const qint64 profit = retail - cost;
        // Breaking even is toned like a loss: only a profit above 0 is green.
        cards.append({u"profit"_s, u"الربح"_s, QString::number(profit) + u" د.ع"_s,
                      QString::number(marginPercent(retail, cost)) + u'%', profit > 0 ? Tone::green : Tone::pink});
    }
    return cards;
}

QString ProductDetailRules::formatDate(const Timestamp &instant)
{
    const QDate day = ShopDateUtils::iraqDate(instant.toDateTime());
    return u"%1/%2/%3"_s.arg(day.day()).arg(day.month()).arg(day.year());
}

int ProductDetailRules::daysToExpiry(const Timestamp &expiry, const Timestamp &now)
{
    // Counts from date to date, not in spans of 24 hours: an expiry at any hour of today gives 0,
    // and one early tomorrow gives 1.
    return static_cast<int>(ShopDateUtils::iraqDate(now.toDateTime()).daysTo(ShopDateUtils::iraqDate(expiry.toDateTime())));
}

QList<ProductDetailRules::BatchRow> ProductDetailRules::batchRows(const QList<CostLayer> &layers, const Timestamp &now)
{
    QList<CostLayer> left;
    for (const CostLayer &layer : layers)
        if (layer.remainingQuantity > 0)
            left.append(layer);
    // Dated layers come before undated ones, the earliest expiry first, and undated ones run from
    // oldest to newest. The first test must stay ahead of the others, as it ensures that both
    // layers have a date when they are dereferenced. Being stable, the sort keeps the incoming
    // order for equal layers.
    std::stable_sort(left.begin(), left.end(), [](const CostLayer &a, const CostLayer &b) {
        if (a.expiryDate.has_value() != b.expiryDate.has_value())
            return a.expiryDate.has_value();
        if (a.expiryDate)
            return *a.expiryDate < *b.expiryDate;
        return a.createdAt < b.createdAt;
    });
    QList<BatchRow> rows;
    for (const CostLayer &layer : std::as_const(left)) {
        BatchRow row;
        row.remaining = layer.remainingQuantity;
        row.remainingText = QString::number(layer.remainingQuantity) + u" متبقّي"_s;
        if (layer.batchNumber && !layer.batchNumber->isEmpty())
            row.batchText = u"رقم الدفعة: "_s + *layer.batchNumber;
        if (!layer.expiryDate) {
            row.expiryText = u"بدون تاريخ صلاحية"_s;
            row.tone = Tone::green;
        } else {
            const int days = daysToExpiry(*layer.expiryDate, now);
            QString status;
            // A layer expiring today has 0 days left and is not yet expired; from -1 on it is red,
            // with the sign flipped for the text.
            if (days < 0) {
                status = u"منتهي منذ %1 يوم"_s.arg(-days);
                row.tone = Tone::red;
            } else {
                status = u"باقي %1 يوم"_s.arg(days);
                // 0 to 30 days left are orange, 31 or more green.
                row.tone = days <= 30 ? Tone::orange : Tone::green;
            }
            row.expiryText = formatDate(*layer.expiryDate) + u"  •  "_s + status;
        }
        rows.append(row);
    }
    return rows;
}

namespace {

QString firstAttribute(const ProductVariant &variant, std::initializer_list<QString> names)
{
    // The names form the outer loop, so their order decides, not the order of the attributes: a
    // variant with both "Size" and "size" shows "size".
    for (const QString &name : names)
        for (const auto &[key, value] : variant.attributes)
            if (key == name)
                return value;
    return u"-"_s;
}

} // namespace

QString ProductDetailRules::sizeOf(const ProductVariant &variant)
{
    return firstAttribute(variant, {u"size"_s, u"Size"_s, u"مقاس"_s, u"المقاس"_s});
}

QString ProductDetailRules::colourOf(const ProductVariant &variant)
{
    return firstAttribute(variant, {u"color"_s, u"Color"_s, u"لون"_s, u"اللون"_s});
}

QString ProductDetailRules::purchaseLine(const Product &product, const CatalogueAccess &access)
{
    // A currency of blanks only counts as missing, so it cannot suppress the "no purchases" line.
    const bool hasCurrency = product.lastPurchaseCurrency && !product.lastPurchaseCurrency->trimmed().isEmpty();
    const bool hasCost = product.lastUnitCostInPurchaseCurrency.has_value();
    if (!hasCurrency && !hasCost)
        return u"ما في مشتريات مسجّلة لهذا المنتج"_s;
    QString line = u"آخر شراء"_s;
    if (hasCurrency)
        line += u" بعملة "_s + *product.lastPurchaseCurrency;
    // A viewer without access to costs still gets the line, with the currency if there is one, but
    // no amount.
    if (hasCost && access.seesCostFigures()) {
        const bool usd = product.lastPurchaseCurrency == u"USD"_s;
        const double cost = *product.lastUnitCostInPurchaseCurrency;
        line += u" — كلفة الوحدة: "_s
                + (usd ? u"$"_s + QString::number(cost, 'f', 2) : QString::number(wholeDinars(cost)) + u" د.ع"_s);
    }
    return line;
}

} // namespace norvale
