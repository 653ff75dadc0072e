/*
 * Holds what a user has typed about a product until it is laid over a stored copy with applyTo.
 * PendingProductEdit records the fields that were set and mirrors each in m_shown, so both must be
 * changed together. QuickPriceEdit keeps the text of three price tiers beside the text it began
 * with, and takes a tier as edited only when the two differ. Neither writes to a store; applyTo
 * returns a changed copy.
 */
#include "features/products/application/pending_product_edit.h"

#include "shared/utils/arabic_digit_input_formatter.h"
#include "shared/utils/input_validation_service.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QStringList kTiers{u"retail"_s, u"wholesale"_s, u"vip"_s};

// Text of spaces alone becomes no value; other text is kept as typed, outer spaces included.
std::optional<QString> valueOrNone(const QString &text)
{
    return text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

std::optional<double> PendingProductEdit::readDecimal(const QString &text)
{
    bool ok = false;
    const double value = ArabicDigitInputFormatter::normalize(text).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> PendingProductEdit::readWhole(const QString &text)
{
    bool ok = false;
    const int value = ArabicDigitInputFormatter::normalize(text).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void PendingProductEdit::setName(const QString &text)
{
    m_name = text;
    m_shown.name = text;
}

void PendingProductEdit::setCategory(const QString &text)
{
    m_category = valueOrNone(text);
    m_shown.category = *m_category;
}

void PendingProductEdit::setBrand(const QString &text)
{
    m_brand = valueOrNone(text);
    m_shown.brand = *m_brand;
}

void PendingProductEdit::setLocation(const QString &text)
{
    m_location = valueOrNone(text);
    m_shown.location = *m_location;
}

void PendingProductEdit::setPrice(const QString &tier, const QString &text)
{
    const std::optional<double> value = readDecimal(text);
    // Unreadable text leaves the last readable price in place: after "1500", typing "15x" still
    // keeps 1500.
    if (!value)
        return;
    m_prices.insert(tier, *value);
    m_shown.pricesIqd.insert(tier, *value);
}

void PendingProductEdit::setLowStockThreshold(const QString &text)
{
    const std::optional<int> value = readWhole(text);
    if (!value)
        return;
    m_threshold = value;
    m_shown.lowStockThreshold = value;
}

// Goes by whether a value was taken in, not by whether it differs: setting the same name again
// already counts as a change.
bool PendingProductEdit::isEmpty() const
{
    return !m_name && !m_category && !m_brand && !m_location && m_prices.isEmpty() && !m_threshold;
}

Product PendingProductEdit::applyTo(const Product &stored) const
{
    // Begins from the given product, so fields that were not edited keep what it holds.
    Product p = stored;
    if (m_name) {
        const ValidationResult checked = InputValidationService::validateProductName(*m_name);
        // A valid name is stored in the form the validator returns. An invalid one goes in as
        // typed, so nameError has to be asked before saving.
        p.name = checked.isValid ? checked.value.toString() : *m_name;
    }
    if (m_category)
        p.category = *m_category;
    if (m_brand) {
        // A typed brand is a text of its own: the link to a brand record no longer holds.
        if (p.brand != *m_brand)
            p.brandId.reset();
        p.brand = *m_brand;
    }
    if (m_location)
        p.location = *m_location;
    for (auto it = m_prices.cbegin(); it != m_prices.cend(); ++it)
        p.pricesIqd.insert(it.key(), it.value());
    if (m_threshold)
        p.lowStockThreshold = m_threshold;
    return p;
}

// An untouched name gives no error, even if the stored one would not pass the rule.
std::optional<QString> PendingProductEdit::nameError() const
{
    if (!m_name)
        return std::nullopt;
    const ValidationResult checked = InputValidationService::validateProductName(*m_name);
    if (checked.isValid)
        return std::nullopt;
    return checked.errorMessage.value_or(u"يجب إدخال اسم المنتج"_s);
}

// Both maps begin with the same text, which is how an untouched tier is known later. A tier
// without a price starts as "0.0".
QuickPriceEdit::QuickPriceEdit(const Product &product)
{
    for (const QString &tier : kTiers) {
        const QString text = priceText(product.pricesIqd.value(tier, 0.0));
        m_initial.insert(tier, text);
        m_typed.insert(tier, text);
    }
}

QString QuickPriceEdit::priceText(double value)
{
    QString text = QString::number(value, 'g', 17);
    // The shortest text that reads back as the same number.
    for (int precision = 1; precision <= 17; ++precision) {
        const QString shorter = QString::number(value, 'g', precision);
        if (shorter.toDouble() == value) {
            text = shorter;
            break;
        }
    }
    // Round numbers come out with an exponent: 1250 first reads back exactly as "1.25e+03", and is
    // rewritten here as "1250.0".
    if (text.contains(u'e') || text.contains(u'E'))
        text = QString::number(value, 'f', 1);
    if (!text.contains(u'.'))
        text += u".0"_s;
    return text;
}

const QString &QuickPriceEdit::initialText(const QString &tier) const
{
    // The function returns a reference, so an unknown tier needs an empty text that outlives the
    // call.
    static const QString none;
    const auto it = m_initial.constFind(tier);
    return it == m_initial.cend() ? none : *it;
}

double QuickPriceEdit::valueFor(const QString &tier, const Product &stored) const
{
    const QString typed = m_typed.value(tier);
    // Compares texts, not numbers. If retail opened at 1500 and the given product now has 1600, an
    // untouched field yields 1600, so a newer price is not overwritten by the old one.
    if (typed == m_initial.value(tier))
        return stored.pricesIqd.value(tier, 0.0);
    return PendingProductEdit::readDecimal(typed).value_or(0.0);
}

// Judges the retail price alone. Changed text must read as a number above 0; an untouched field is
// judged by the stored price, so a product stored without one is refused too.
std::optional<QString> QuickPriceEdit::error(const Product &stored) const
{
    const QString typed = m_typed.value(u"retail"_s);
    if (typed != m_initial.value(u"retail"_s)) {
        const std::optional<double> retail = PendingProductEdit::readDecimal(typed);
        if (!retail || *retail <= 0)
            return kRetailRequired;
        return std::nullopt;
    }
    return valueFor(u"retail"_s, stored) > 0 ? std::nullopt : std::optional<QString>(kRetailRequired);
}

Product QuickPriceEdit::applyTo(const Product &stored) const
{
    Product p = stored;
    PriceMap prices;
    // The map is built anew, so the result holds exactly the tiers of kTiers, with 0 for one the
    // product lacked.
    for (const QString &tier : kTiers)
        prices.insert(tier, valueFor(tier, stored));
    p.pricesIqd = prices;
    return p;
}

} // namespace norvale
