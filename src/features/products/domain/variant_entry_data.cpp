/*
 * Holds the preset size and colour lists, the cost summary of a list of pending variant rows, and
 * the grid that adds a row for each size and colour pair not yet in such a list.
 */
#include "features/products/domain/variant_entry_data.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

const QStringList &VariantEntryData::presetSizes()
{
    static const QStringList sizes{u"XS"_s, u"S"_s,  u"M"_s,  u"L"_s,  u"XL"_s, u"XXL"_s, u"XXXL"_s,
                                   u"36"_s, u"38"_s, u"40"_s, u"42"_s, u"44"_s, u"46"_s,  u"48"_s};
    return sizes;
}

const QStringList &VariantEntryData::presetColors()
{
    static const QStringList colors{u"أسود"_s, u"أبيض"_s,  u"أحمر"_s, u"أزرق"_s, u"أخضر"_s, u"أصفر"_s, u"برتقالي"_s,
                                    u"وردي"_s, u"بنفسجي"_s, u"رمادي"_s, u"بني"_s,  u"بيج"_s,  u"كحلي"_s};
    return colors;
}

VariantEntrySummary VariantEntrySummary::of(const QList<VariantEntryData> &rows)
{
    VariantEntrySummary summary;
    for (const VariantEntryData &row : rows) {
        summary.totalQuantity += row.quantity;
        summary.stockValue += double(row.quantity) * row.costPrice;
    }
    // The average is weighted by quantity: 2 pieces at 1000 and 3 at 2000 make 8000 over 5 pieces,
    // so 1600. Testing the total first also keeps a zero out of the divisor.
    summary.averageCost = summary.totalQuantity < 1 ? 0 : summary.stockValue / double(summary.totalQuantity);
    return summary;
}

QList<VariantEntryData> appendVariantGrid(QList<VariantEntryData> rows, const QStringList &sizes,
                                          const QStringList &colors, const VariantEntryData &model)
{
    for (const QString &size : sizes) {
        for (const QString &color : colors) {
            VariantEntryData row = model;
            row.size = size;
            row.color = color;
            // The search covers rows added by earlier turns of the loop, so a size or colour
            // selected twice still gives one row. A row already listed keeps its own prices and
            // quantity.
            const bool listed = std::any_of(rows.cbegin(), rows.cend(),
                                            [&](const VariantEntryData &r) { return r.isSameVariant(row); });
            if (!listed)
                rows.append(row);
        }
    }
    return rows;
}

} // namespace norvale
