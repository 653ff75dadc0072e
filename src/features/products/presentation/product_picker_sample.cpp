/*
 * Builds a fixed list of five products in memory and puts a product typeahead field over it, so
 * the picker can be shown with known data.
 */
#include "features/products/presentation/product_picker_sample.h"

#include "features/products/application/base_products.h"
#include "features/products/presentation/product_typeahead_field.h"

#include <optional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace norvale {

QList<Product> sampleProducts()
{
    const QList<std::tuple<QString, std::optional<QString>, int>> rows = {
        {u"شاي أحمد 500غم"_s, u"5000168001142"_s, 24}, {u"سكر ناعم 1كغم"_s, std::nullopt, 40},
        {u"Pepsi Cola 330ml"_s, u"6291041500213"_s, 96}, {u"رز بسمتي 5كغم"_s, u"200118"_s, 7},
        {u"زيت دوار الشمس"_s, std::nullopt, 0},
    };
    QList<Product> products;
    // Incremented before use, so the ids run from gallery-1 to gallery-5 in row order.
    int n = 0;
    for (const auto &[name, barcode, stock] : rows) {
        Product p;
        p.id = u"gallery-"_s + QString::number(++n);
        p.name = name;
        p.barcode = barcode;
        p.stock = stock;
        products.append(p);
    }
    return products;
}

// With a parent, Qt deletes the field along with it; with a null parent the caller owns it.
QWidget *productPickerSample(QWidget *parent)
{
    return new ProductTypeaheadField(BaseProducts::fixed(sampleProducts()), nullptr, std::nullopt, parent);
}

} // namespace norvale
