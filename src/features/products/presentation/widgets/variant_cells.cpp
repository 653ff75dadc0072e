/*
 * Decides what the price and stock cells show and keeps the variant cells current. Static display
 * functions turn a product, its aggregate entry and a style into a CellDisplay, and applyTo puts
 * that on a label. For a product with variants, refresh fetches the entry through
 * ProductAggregates::watch, and the aggregates' changed signal triggers refresh again when it
 * names that product. A product without variants is drawn from its own fields and needs no signal.
 * PriceWithFallback is drawn once, in its constructor.
 */
#include "features/products/application/product_cell_texts.h"
#include "features/products/application/product_list_rules.h"
#include "features/products/presentation/widgets/price_with_fallback.h"
#include "features/products/presentation/widgets/variant_price_cell.h"
#include "features/products/presentation/widgets/variant_stock_cell.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The first three are keys into pricesIqd; cost is not, and selects costPriceInPrimaryCurrency.
const QString kRetail = u"retail"_s;
const QString kWholesale = u"wholesale"_s;
const QString kVip = u"vip"_s;
const QString kCost = u"cost"_s;
const QString kSeveral = u"متعدد"_s;
const QString kUnset = u"غير محدد"_s;

CellDisplay styled(const QString &text, const CellStyle &style)
{
    return {text, style.color, style.pixelSize, style.bold, false};
}

// A pixelSize of 0 keeps the caller's size.
CellDisplay purple(const QString &text, const CellStyle &style, int pixelSize = 0)
{
    return {text, cell_colors::kPurple, pixelSize > 0 ? pixelSize : style.pixelSize, style.bold, false};
}

} // namespace

void CellDisplay::applyTo(QLabel *label) const
{
    label->setText(text);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    label->setPalette(p);
    // The colour is repeated here because a style sheet set on an ancestor takes precedence over
    // the palette.
    label->setStyleSheet(u"color: %1;"_s.arg(color.name()));
}

// ---- VariantPriceCell ----

double VariantPriceCell::_getVariantPrice(const ProductVariant &variant, const QString &priceType)
{
    // Also the result for a price type that matches none of the cases below.
    const double retail = variant.pricesIqd.value(kRetail, 0.0);
    if (priceType == kWholesale || priceType == kVip) {
        const auto it = variant.pricesIqd.constFind(priceType);
        // A missing or zero price falls back to retail: with retail 500 and wholesale 0, the
        // wholesale price is 500.
        return it != variant.pricesIqd.cend() && *it > 0 ? *it : retail;
    }
    if (priceType == kCost)
        return variant.costPriceInPrimaryCurrency.value_or(0);
    return retail;
}

// The fallback to retail depends on the key alone: a stored price of 0 is returned as 0, unlike
// for a variant.
double VariantPriceCell::_getProductPrice(const Product &product, const QString &priceType)
{
    if (priceType == kWholesale || priceType == kVip)
        return product.pricesIqd.contains(priceType) ? product.pricesIqd.value(priceType) : product.retailPriceIqd();
    if (priceType == kCost)
        return product.costPriceInPrimaryCurrency.value_or(0);
    return product.retailPriceIqd();
}

// The states are tested in order, and entry->data is read only once loading and failure are ruled
// out. A null entry counts as loading.
CellDisplay VariantPriceCell::display(const Product &product, const ProductAggregates::Entry *entry,
                                      const QString &priceType, const CellStyle &style, const QString &currency)
{
    if (!product.hasVariants)
        return styled(ProductCellTexts::integerPart(_getProductPrice(product, priceType)) + u' ' + currency, style);
    if (!entry || entry->status == ProductAggregates::Entry::Status::loading)
        return styled(ProductCellTexts::kLoading, style);
    if (entry->status == ProductAggregates::Entry::Status::failed || entry->data.variants.isEmpty())
        return purple(kSeveral, style);
    QList<double> prices;
    for (const ProductVariant &v : entry->data.variants) {
        if (!v.isActive)
            continue;
        const double price = _getVariantPrice(v, priceType);
        // Drops variants without a price, including those whose unset cost came back as 0, so that
        // they do not pull the low end down to 0.
        if (price > 0)
            prices.append(price);
    }
    // Reached when no active variant has a price. The return also protects the next step, which
    // dereferences iterators that would be invalid for an empty list.
    if (prices.isEmpty())
        return {kUnset, cell_colors::kGrey, style.pixelSize, style.bold, false};
    const auto [low, high] = std::minmax_element(prices.cbegin(), prices.cend());
    if (*low == *high)
        return purple(ProductCellTexts::integerPart(*low) + u' ' + currency, style);
    // Prices 750, 500 and 600 give the range from 500 to 750, in 12 pixels and without the
    // currency to fit the cell.
    return purple(ProductCellTexts::integerPart(*low) + u" - "_s + ProductCellTexts::integerPart(*high), style, 12);
}

VariantPriceCell::VariantPriceCell(Product product, QString shopId, QString priceType, ProductAggregates *aggregates,
                                   CellStyle style, QString currency, QWidget *parent)
    : QLabel(parent), m_product(std::move(product)), m_shopId(std::move(shopId)), m_type(std::move(priceType)),
      m_aggregates(aggregates), m_style(style), m_currency(std::move(currency))
{
    setObjectName(u"variantPriceCell"_s);
    // Connected before the first refresh, so a change announced from watch onward is not missed.
    if (m_product.hasVariants && m_aggregates) {
        const QString id = m_product.id.value_or(QString());
        connect(m_aggregates, &ProductAggregates::changed, this, [this, id](const QString &changed) {
            if (changed == id)
                refresh();
        });
    }
    refresh();
}

// The entry's address is used only within this call; each refresh asks watch again instead of
// keeping a pointer.
void VariantPriceCell::refresh()
{
    const ProductAggregates::Entry *entry =
        m_product.hasVariants && m_aggregates ? &m_aggregates->watch(m_product, m_shopId) : nullptr;
    display(m_product, entry, m_type, m_style, m_currency).applyTo(this);
}

// ---- VariantStockCell ----

VariantStockCell::Display VariantStockCell::display(const Product &product, const ProductAggregates::Entry *entry,
                                                    const CellStyle &style, const QColor &lowStockColor)
{
    const int threshold = ProductListRules::lowStockThreshold(product);
    if (!product.hasVariants) {
        // The threshold itself counts as low: with a threshold of 5, a stock of 5 takes the
        // low-stock colour and bold, and 6 keeps the caller's style.
        const bool low = product.stock <= threshold;
        return {{QString::number(product.stock), low ? lowStockColor : style.color, style.pixelSize, low || style.bold,
                 false},
                QString()};
    }
    if (!entry || entry->status == ProductAggregates::Entry::Status::loading)
        return {styled(ProductCellTexts::kLoading, style), QString()};
    if (entry->status == ProductAggregates::Entry::Status::failed)
        return {purple(kSeveral, style), QString()};
    // The product's threshold is compared with the total over its variants. With a threshold of 5,
    // a total of 12 in 3 variants shows a purple 12 and the chip "3 نوع"; a total of 4 takes the
    // low-stock colour.
    const bool low = entry->data.totalStock <= threshold;
    return {{QString::number(entry->data.totalStock), low ? lowStockColor : cell_colors::kPurple, style.pixelSize, true,
             false},
            QString::number(entry->data.variantCount) + u" نوع"_s};
}

VariantStockCell::VariantStockCell(Product product, QString shopId, ProductAggregates *aggregates, CellStyle style,
                                   QColor lowStockColor, QWidget *parent)
    : QWidget(parent), m_product(std::move(product)), m_shopId(std::move(shopId)), m_aggregates(aggregates),
      m_style(style), m_low(lowStockColor), m_stock(new QLabel(this)), m_chip(new QLabel(this))
{
    setObjectName(u"variantStockCell"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_stock);
    m_chip->setObjectName(u"variantCountChip"_s);
    m_chip->setStyleSheet(u"QLabel { background: #F3E5F5; color: #6A1B9A; border-radius: 8px; padding: 1px 6px;"
                          " font-size: 11px; font-weight: 600; }"_s);
    row->addWidget(m_chip);
    // Takes the spare width, so the number and the chip stay together at the start of the cell.
    row->addStretch();
    if (m_product.hasVariants && m_aggregates) {
        const QString id = m_product.id.value_or(QString());
        connect(m_aggregates, &ProductAggregates::changed, this, [this, id](const QString &changed) {
            if (changed == id)
                refresh();
        });
    }
    refresh();
}

void VariantStockCell::refresh()
{
    const ProductAggregates::Entry *entry =
        m_product.hasVariants && m_aggregates ? &m_aggregates->watch(m_product, m_shopId) : nullptr;
    const Display d = display(m_product, entry, m_style, m_low);
    d.stock.applyTo(m_stock);
    m_chip->setText(d.chip);
    // Hidden when empty, because its padding and background would still draw a small blank pill.
    m_chip->setVisible(!d.chip.isEmpty());
}

// ---- PriceWithFallback ----

CellDisplay PriceWithFallback::display(double price, double retailPrice, const QString &currency,
                                       const CellStyle &style)
{
    // A price equal to retail is treated like an unset one, so only a price of its own is written
    // out.
    if (price > 0 && price != retailPrice)
        return styled(ProductCellTexts::integerPart(price) + u' ' + currency, style);
    // Two pixels smaller than the caller's text but never below 10: 14 gives 12, and 11 gives 10.
    return {kFallback, cell_colors::kGrey, std::max(10, style.pixelSize - 2), false, true};
}

PriceWithFallback::PriceWithFallback(double price, double retailPrice, QString currency, QString fallbackLabel,
                                     CellStyle style, QWidget *parent)
    : QLabel(parent)
{
    Q_UNUSED(fallbackLabel)
    setObjectName(u"priceWithFallback"_s);
    display(price, retailPrice, currency, style).applyTo(this);
}

} // namespace norvale
