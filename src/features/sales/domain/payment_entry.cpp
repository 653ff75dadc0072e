/*
 * Turns payment entries of a sale into the maps they are stored as and back, and keeps card
 * numbers down to four digits on the way. The factories fill in an entry for each way of paying.
 * Reading goes through three lenient helpers that put a fallback or none in place of a value of
 * the wrong kind, so a damaged field does not stop the rest of the entry from being read.
 * lastFourDigits is the one place where a card number is cut, and building, writing, reading and
 * masking a raw map all go through it.
 */
#include "features/sales/domain/payment_entry.h"

#include "core/base/variant_numbers.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

double number(const QVariantMap &map, const QString &key, double fallback = 0)
{
    const QVariant value = map.value(key);
    return holdsNumber(value) ? value.toDouble() : fallback;
}

// The range is checked before the cast, because converting a double that does not fit an int is
// undefined behaviour. 2.9 gives 2 and -2.9 gives -2, while 3000000000 or a NaN gives the
// fallback.
int whole(const QVariantMap &map, const QString &key, int fallback)
{
    const double read = std::trunc(number(map, key, fallback));
    if (!std::isfinite(read) || read > std::numeric_limits<int>::max() || read < std::numeric_limits<int>::min())
        return fallback;
    return static_cast<int>(read);
}

// Numbers are not turned into text here: none means absent or of another kind, while an empty text
// still counts as a text.
std::optional<QString> text(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

QVariantMap PaymentInstallmentConfig::toMap() const
{
    return {{u"numberOfInstallments"_s, numberOfInstallments},
            {u"dayOfMonth"_s, dayOfMonth},
            {u"installmentAmount"_s, installmentAmount}};
}

PaymentInstallmentConfig PaymentInstallmentConfig::fromMap(const QVariantMap &map)
{
    return {whole(map, u"numberOfInstallments"_s, 0), whole(map, u"dayOfMonth"_s, 1),
            number(map, u"installmentAmount"_s)};
}

PaymentEntry PaymentEntry::cash(double amount, QString currency)
{
    return {u"cash"_s, amount, amount, std::move(currency), {}, {}, {}, false};
}

PaymentEntry PaymentEntry::card(double amount, QString currency, QStringView cardNumber)
{
    return {u"card"_s, amount, amount, std::move(currency), lastFourDigits(cardNumber), {}, {}, false};
}

PaymentEntry PaymentEntry::qr(double amount, QString currency, QString reference)
{
    return {u"qr"_s, amount, amount, std::move(currency), {}, std::move(reference), {}, false};
}

PaymentEntry PaymentEntry::credit(double amount)
{
    return {u"credit"_s, amount, amount, u"IQD"_s, {}, {}, {}, false};
}

// The primary-currency amount stays none rather than 0, so toMap leaves its key out.
PaymentEntry PaymentEntry::installment(double downPayment, PaymentInstallmentConfig config)
{
    return {u"installment"_s, downPayment, std::nullopt, u"IQD"_s, {}, {}, config, false};
}

PaymentEntry PaymentEntry::online(QString method, double amount, QString currency)
{
    return {std::move(method), amount, std::nullopt, std::move(currency), {}, {}, {}, true};
}

QVariantMap PaymentEntry::toMap() const
{
    QVariantMap map{{kindIsMethod ? u"method"_s : u"type"_s, kind}, {u"amount"_s, amount}, {u"currency"_s, currency}};
    if (amountInPrimaryCurrency)
        map.insert(u"amountInPrimaryCurrency"_s, *amountInPrimaryCurrency);
    // Cut again on writing, since the field can be set directly without going through card().
    if (cardNumber)
        map.insert(u"cardNumber"_s, lastFourDigits(*cardNumber));
    if (reference)
        map.insert(u"reference"_s, *reference);
    if (installmentConfig)
        map.insert(u"installmentConfig"_s, installmentConfig->toMap());
    return map;
}

PaymentEntry PaymentEntry::fromMap(const QVariantMap &map)
{
    PaymentEntry entry;
    const std::optional<QString> method = text(map, u"method"_s);
    // Remembered so that toMap writes the kind back under the key it was read from.
    entry.kindIsMethod = method.has_value();
    entry.kind = method ? *method : text(map, u"type"_s).value_or(QString());
    entry.amount = number(map, u"amount"_s);
    // Set only when a number is stored, which keeps an absent amount distinct from a stored 0.
    if (holdsNumber(map.value(u"amountInPrimaryCurrency"_s)))
        entry.amountInPrimaryCurrency = number(map, u"amountInPrimaryCurrency"_s);
    entry.currency = text(map, u"currency"_s).value_or(u"IQD"_s);
    // Not read through text(): a card number stored as a number must be kept and cut too.
    if (const QVariant card = map.value(u"cardNumber"_s); card.isValid() && !card.isNull())
        entry.cardNumber = lastFourDigits(card.toString());
    entry.reference = text(map, u"reference"_s);
    if (const QVariant config = map.value(u"installmentConfig"_s); config.typeId() == QMetaType::QVariantMap)
        entry.installmentConfig = PaymentInstallmentConfig::fromMap(config.toMap());
    return entry;
}

std::optional<QString> paymentKindOf(const QVariantMap &entry)
{
    // An empty "method" text still wins over "type", the same choice fromMap makes.
    if (std::optional<QString> method = text(entry, u"method"_s))
        return method;
    return text(entry, u"type"_s);
}

QString lastFourDigits(QStringView cardNumber)
{
    QString digits;
    for (const QChar c : cardNumber) {
        // isDigit also accepts decimal digits of other scripts; digitValue brings them to 0-9, so
        // an Arabic-Indic four is kept as "4".
        if (c.isDigit())
            digits.append(QChar(u'0' + c.digitValue()));
    }
    return digits.right(4);
}

QVariantMap withMaskedCardNumber(QVariantMap entry)
{
    // Looked up without writing first: a write copies the whole entry out of the stored map it
    // shares, and nearly every entry read holds no card number or its last four digits already.
    const auto found = entry.constFind(u"cardNumber"_s);
    if (found == entry.cend() || !found->isValid() || found->isNull())
        return entry;
    const QString masked = lastFourDigits(found->toString());
    // The kind is checked as well as the text: a stored number 1234 already reads "1234" but is
    // still replaced, so that the value ends up as text.
    if (found->typeId() != QMetaType::QString || found->toString() != masked)
        entry.insert(u"cardNumber"_s, masked);
    return entry;
}

} // namespace norvale
