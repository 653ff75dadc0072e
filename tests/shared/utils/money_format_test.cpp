/*
 * Pins down the exact text of money amounts in dollars and Iraqi dinars. formatAmount and
 * formatPrimaryCurrency choose the form by currency code, while IraqiFormatter and AppFormatters
 * are called for one currency directly. Dinars are rounded to whole units and dollars keep two
 * decimals. Missing amounts, NaN, negatives and halves have rows of their own, since those are
 * easy to break.
 */
#include "shared/utils/currency_formatter.h"
#include "shared/utils/formatters.h"
#include "shared/utils/iraqi_formatter.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(FormatAmountTest, DollarsAndDinarsByCurrencyCode)
{
    struct Case {
        std::optional<double> amount;
        QString code;
        QString expected;
    };
    // The code is matched without regard to case. A missing amount is written as zero in the form
    // its code selects.
    const Case cases[] = {
        {std::nullopt, u"usd"_s, u"$0.00"_s},
        {1234.5, u"USD"_s, u"$1,234.50"_s},
        {0.005, u"USD"_s, u"$0.01"_s},
        {1234567.891, u"UsD"_s, u"$1,234,567.89"_s},
        {1234.4, u"IQD"_s, u"1,234 د.ع"_s},
        {1234.5, u"IQD"_s, u"1,235 د.ع"_s},  // rounds half away from zero
        {999, u"IQD"_s, u"999 د.ع"_s},
        {1000000, u"IQD"_s, u"1,000,000 د.ع"_s},
        {-1234, u"IQD"_s, u"-1,234 د.ع"_s},
        {-0.4, u"IQD"_s, u"0 د.ع"_s},  // never "-0"
        {std::nullopt, u"IQD"_s, u"0 د.ع"_s},
        {1500, u"EUR"_s, u"1,500 د.ع"_s},  // any other code takes the dinar form
        {1500, QString(), u"1,500 د.ع"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatAmount(c.amount, c.code), c.expected) << c.code.toStdString();
}

TEST(FormatAmountTest, PrimaryCurrencyDefaultsToDinars)
{
    // A missing code and an empty one must both mean dinars.
    EXPECT_EQ(formatPrimaryCurrency(5, std::nullopt), u"5 د.ع"_s);
    EXPECT_EQ(formatPrimaryCurrency(5, QString()), u"5 د.ع"_s);
    EXPECT_EQ(formatPrimaryCurrency(5, u"USD"_s), u"$5.00"_s);
    EXPECT_EQ(formatPrimaryCurrency(std::nullopt, u"IQD"_s), u"0 د.ع"_s);
}

TEST(IraqiFormatterTest, WholeDinarsWithSeparators)
{
    struct Case {
        double value;
        QString expected;
    };
    // The minus sign must stay out of the grouping: counted as a character, it would turn -123
    // into "-,123".
    const Case cases[] = {
        {1234567.4, u"1,234,567 د.ع"_s},
        {999, u"999 د.ع"_s},
        {1000, u"1,000 د.ع"_s},
        {-1234, u"-1,234 د.ع"_s},
        {-123, u"-123 د.ع"_s},
        {-123456, u"-123,456 د.ع"_s},
        {0, u"0 د.ع"_s},
        {2.5, u"3 د.ع"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"0 د.ع"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IraqiFormatter::formatIqd(c.value), c.expected) << c.value;
        // Both entry points must give the same text, so a change to one has to hold for the other.
        EXPECT_EQ(AppFormatters::formatIQD(c.value), c.expected) << c.value;
    }
}

TEST(IraqiFormatterTest, CompactMillionsAndThousands)
{
    struct Case {
        double value;
        QString expected;
    };
    // The unit is chosen before rounding, so 999'999 stays in thousands and reads 1000.0. Whole
    // multiples drop the decimal, so 2'000'000 is 2, while 1'250'000 is 1.25 million and rounds up
    // to 1.3.
    const Case cases[] = {
        {2'000'000, u"2 مليون د.ع"_s},
        {1'500'000, u"1.5 مليون د.ع"_s},
        {1'250'000, u"1.3 مليون د.ع"_s},
        {1'000'000, u"1 مليون د.ع"_s},
        {999'999, u"1000.0 ألف د.ع"_s},  // 999.999 thousand, one decimal
        {1200, u"1.2 ألف د.ع"_s},
        {1000, u"1 ألف د.ع"_s},
        {999, u"999 د.ع"_s},
        {999.6, u"1000 د.ع"_s},  // below a thousand: rounded, no separators
        {-5000, u"-5000 د.ع"_s},  // negatives never take a short form
        {-2'000'000, u"-2000000 د.ع"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IraqiFormatter::formatIqdCompact(c.value), c.expected) << c.value;
}

TEST(IraqiFormatterTest, ProductWithoutPrice)
{
    // Zero, negative and NaN prices all count as no price.
    EXPECT_EQ(IraqiFormatter::formatProductPrice(0), u"بدون سعر"_s);
    EXPECT_EQ(IraqiFormatter::formatProductPrice(-10), u"بدون سعر"_s);
    EXPECT_EQ(IraqiFormatter::formatProductPrice(std::numeric_limits<double>::quiet_NaN()), u"بدون سعر"_s);
    EXPECT_EQ(IraqiFormatter::formatProductPrice(2500), u"2,500 د.ع"_s);
}

TEST(AppFormattersTest, DollarsWithTwoDecimals)
{
    EXPECT_EQ(AppFormatters::formatUSD(1234.5), u"$1,234.50"_s);
    EXPECT_EQ(AppFormatters::formatUSD(0), u"$0.00"_s);
    // The minus sign goes before the dollar sign, not after it.
    EXPECT_EQ(AppFormatters::formatUSD(-5), u"-$5.00"_s);
    EXPECT_EQ(AppFormatters::formatUSD(1e6), u"$1,000,000.00"_s);
}
