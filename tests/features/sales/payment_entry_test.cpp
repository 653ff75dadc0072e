/*
 * Builds a payment of each kind, checks the exact keys of its map, and reads it back to an equal
 * entry. A payment's kind is stored under "type" or, for online payments, under "method", and the
 * reader and paymentKindOf accept both. The second test covers loosely shaped input and the rule
 * that no more than the last four digits of a card number are kept.
 */
#include "features/sales/domain/payment_entry.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

QSet<QString> keysOf(const QVariantMap &map)
{
    const QStringList keys = map.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

TEST(PaymentEntryTest, EachKindIsBuiltWithExactlyItsKeysAndReadsBackEqual)
{
    // Two kinds depart from this set: an installment has no amountInPrimaryCurrency, and an online
    // payment writes "method" in place of "type" and lacks the primary amount too.
    const QSet<QString> common{u"type"_s, u"amount"_s, u"amountInPrimaryCurrency"_s, u"currency"_s};
    struct Case {
        const char *name;
        PaymentEntry entry;
        QSet<QString> keys;
    };
    const Case cases[] = {
        {"cash", PaymentEntry::cash(5000), common},
        {"card", PaymentEntry::card(3000, u"USD"_s, u"4111-1111-1111-1234"), common + QSet{u"cardNumber"_s}},
        {"qr", PaymentEntry::qr(2500, u"IQD"_s, u"ZC-889"_s), common + QSet{u"reference"_s}},
        {"credit", PaymentEntry::credit(7000), common},
        {"installment", PaymentEntry::installment(2000, {6, 15, 1500.5}),
         {u"type"_s, u"amount"_s, u"currency"_s, u"installmentConfig"_s}},
        {"online", PaymentEntry::online(u"cashOnDelivery"_s, 9000, u"IQD"_s),
         {u"method"_s, u"amount"_s, u"currency"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap map = c.entry.toMap();
        EXPECT_EQ(keysOf(map), c.keys);
        EXPECT_EQ(PaymentEntry::fromMap(map), c.entry);
        EXPECT_EQ(paymentKindOf(map), c.entry.kind);
    }
    const QVariantMap installment = PaymentEntry::installment(2000, {6, 15, 1500.5}).toMap();
    // No currency was passed to the factory, so the dinar is its default.
    EXPECT_EQ(installment.value(u"currency"_s), u"IQD"_s);
    EXPECT_EQ(installment.value(u"installmentConfig"_s).toMap(),
              (QVariantMap{{u"numberOfInstallments"_s, 6}, {u"dayOfMonth"_s, 15}, {u"installmentAmount"_s, 1500.5}}));
    EXPECT_EQ(PaymentEntry::cash(5000).toMap().value(u"amountInPrimaryCurrency"_s), 5000.0);
}

TEST(PaymentEntryTest, ReadersTakeTheKindFromMethodOrTypeAndNeverAWholeCardNumber)
{
    const PaymentEntry online = PaymentEntry::fromMap({{u"method"_s, u"zainCash"_s}, {u"amount"_s, 4000}});
    EXPECT_EQ(online.kind, u"zainCash"_s);
    // The entry remembers which key its kind came from, since toMap has to write the same one
    // again.
    EXPECT_TRUE(online.kindIsMethod);
    EXPECT_EQ(online.amount, 4000);
    EXPECT_FALSE(online.amountInPrimaryCurrency.has_value());
    const PaymentEntry typed = PaymentEntry::fromMap({{u"type"_s, u"card"_s}, {u"amount"_s, u"12"_s},
                                                      {u"cardNumber"_s, u"5500 0000 0000 0004"_s}});
    EXPECT_EQ(typed.kind, u"card"_s);
    EXPECT_EQ(typed.amount, 0);  // text is no amount
    EXPECT_EQ(typed.cardNumber, u"0004"_s);
    EXPECT_FALSE(paymentKindOf({{u"type"_s, 3}}).has_value());
    EXPECT_FALSE(paymentKindOf({}).has_value());

    // Only digits count, so spaces and asterisks fall away. Fewer than four are kept as they are,
    // and Arabic-Indic digits come out as ASCII ones.
    const std::pair<QString, QString> numbers[] = {
        {u"4111111111111234"_s, u"1234"_s}, {u"4111 1111 1111 1234"_s, u"1234"_s}, {u"**** 9876"_s, u"9876"_s},
        {u"12"_s, u"12"_s},                 {u"٤١١١ ١٢٣٤"_s, u"1234"_s},            {u""_s, u""_s},
    };
    for (const auto &[typedNumber, kept] : numbers)
        EXPECT_EQ(lastFourDigits(typedNumber), kept) << typedNumber.toStdString();
    // A card number stored as an integer is masked too, and becomes text.
    EXPECT_EQ(withMaskedCardNumber({{u"cardNumber"_s, qint64{4111111111111234}}}).value(u"cardNumber"_s), u"1234"_s);
    const QVariantMap cash{{u"type"_s, u"cash"_s}};
    // A map without a card number comes back unchanged, with no empty key added.
    EXPECT_EQ(withMaskedCardNumber(cash), cash);
}

} // namespace
} // namespace norvale::test
