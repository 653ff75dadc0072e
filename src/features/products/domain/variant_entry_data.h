#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace norvale {

// A pending variant row of a product not saved yet: the product form and the bulk table keep
// lists of them and turn them into variants when the product is stored. Every construction names
// all nine fields; there are no defaults.
struct VariantEntryData {
    VariantEntryData(std::optional<QString> size, std::optional<QString> color, double costPrice, double retailPrice,
                     std::optional<double> wholesalePrice, std::optional<double> vipPrice, std::int64_t quantity,
                     QString purchaseCurrency, double unitCostInPurchaseCurrency)
        : size(std::move(size)), color(std::move(color)), costPrice(costPrice), retailPrice(retailPrice),
          wholesalePrice(wholesalePrice), vipPrice(vipPrice), quantity(quantity),
          purchaseCurrency(std::move(purchaseCurrency)), unitCostInPurchaseCurrency(unitCostInPurchaseCurrency)
    {
    }

    std::optional<QString> size;
    std::optional<QString> color;
    // In dinars: the typed cost times the rate when it was typed in dollars.
    double costPrice;
    double retailPrice;
    // Absent stands for the retail price.
    std::optional<double> wholesalePrice;
    std::optional<double> vipPrice;
    std::int64_t quantity;
    // "IQD" or "USD".
    QString purchaseCurrency;
    // The cost exactly as typed, in the purchase currency.
    double unitCostInPurchaseCurrency;

    // The same size and colour texts, compared exactly.
    bool isSameVariant(const VariantEntryData &other) const
    {
        return size == other.size && color == other.color;
    }

    friend bool operator==(const VariantEntryData &, const VariantEntryData &) = default;

    static const QStringList &presetSizes();
    static const QStringList &presetColors();
};

// The figures under the list: the pieces, their value at cost and the average cost (0 while the
// pieces total less than one). Negative quantities count as typed.
struct VariantEntrySummary {
    std::int64_t totalQuantity = 0;
    double stockValue = 0;
    double averageCost = 0;

    static VariantEntrySummary of(const QList<VariantEntryData> &rows);
};

// The list with the grid of sizes by colours appended from a model row: size-major in selection
// order, each pair skipped when the list (with the rows appended so far) has it already.
QList<VariantEntryData> appendVariantGrid(QList<VariantEntryData> rows, const QStringList &sizes,
                                          const QStringList &colors, const VariantEntryData &model);

} // namespace norvale
