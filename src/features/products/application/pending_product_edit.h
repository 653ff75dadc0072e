#pragma once

#include "features/products/domain/product.h"

#include <QMap>
#include <QString>

#include <optional>

namespace norvale {

// What the user changed on one editable card: only the fields typed into, so that a save writes
// them onto the product as it is stored at that moment, and a price, a cost or a flag another
// till changed meanwhile stays as that till left it.
class PendingProductEdit {
public:
    // `listed` is the product as the card showed it first.
    explicit PendingProductEdit(Product listed) : m_shown(std::move(listed)) {}

    const QString productId() const { return m_shown.id.value_or(QString()); }
    // The product as the card shows it: the listed one with the changes over it.
    const Product &shown() const { return m_shown; }

    void setName(const QString &text);
    // An emptied field clears the value: never an empty text.
    void setCategory(const QString &text);
    void setBrand(const QString &text);
    void setLocation(const QString &text);
    // A text that is not a decimal number changes nothing; Arabic-Indic digits read as digits.
    void setPrice(const QString &tier, const QString &text);
    // A text that is not a whole number changes nothing.
    void setLowStockThreshold(const QString &text);

    bool isEmpty() const;
    // The fields changed, applied onto `stored`.
    Product applyTo(const Product &stored) const;
    // The name rule of the product form, on the name this edit would save; none when it passes.
    std::optional<QString> nameError() const;

    // A decimal read from what a number field holds (Arabic-Indic and Persian digits and the
    // Arabic decimal sign read as theirs); none when it is not one.
    static std::optional<double> readDecimal(const QString &text);
    static std::optional<int> readWhole(const QString &text);

private:
    Product m_shown;
    std::optional<QString> m_name;
    std::optional<std::optional<QString>> m_category;
    std::optional<std::optional<QString>> m_brand;
    std::optional<std::optional<QString>> m_location;
    QMap<QString, double> m_prices;
    std::optional<int> m_threshold;
};

// The quick price dialog's three prices: each changed from what the dialog opened on goes onto
// the stored product; the stored map then holds exactly the three tiers.
class QuickPriceEdit {
public:
    static inline const QString kRetailRequired = QStringLiteral("يجب أن يكون السعر أكبر من صفر");

    explicit QuickPriceEdit(const Product &product);

    // "25000.0": the shortest form with at least one decimal.
    static QString priceText(double value);
    const QString &initialText(const QString &tier) const;

    // What the fields hold now, tier by tier ("retail", "wholesale", "vip").
    void setText(const QString &tier, const QString &text) { m_typed.insert(tier, text); }
    // The refusal to show, or none: an empty, unreadable or non-positive retail price is refused.
    std::optional<QString> error(const Product &stored) const;
    // The stored product with the changed prices; empty or unreadable VIP and wholesale read 0.
    Product applyTo(const Product &stored) const;

private:
    double valueFor(const QString &tier, const Product &stored) const;

    QMap<QString, QString> m_initial;
    QMap<QString, QString> m_typed;
};

} // namespace norvale
