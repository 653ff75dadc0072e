/*
 * Checks the two ways number_text writes a double: shortest, which must read back as the same
 * value, and wholeGrouped, which rounds to a whole number with thousands separators. Fixed tables
 * cover the edge cases, and random values test the round trip.
 */
#include "shared/utils/number_text.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(NumberTextTest, ShortestTextKeepsOneDecimalForWholeValuesAndNeverAnExponent)
{
    struct Case {
        double value;
        QString expected;
    };
    // Negative zero loses its sign, and NaN and both infinities are written as zero.
    const Case cases[] = {
        {2500, u"2500.0"_s},
        {12.5, u"12.5"_s},
        {10, u"10.0"_s},
        {0.1, u"0.1"_s},
        {0.1 + 0.2, u"0.30000000000000004"_s},  // the shortest text of that double, not 0.3
        {-7.25, u"-7.25"_s},
        {-3, u"-3.0"_s},
        {1e21, u"1000000000000000000000.0"_s},
        {1e-7, u"0.0000001"_s},
        {123456789.125, u"123456789.125"_s},
        {0, u"0.0"_s},
        {-0.0, u"0.0"_s},
        {std::numeric_limits<double>::quiet_NaN(), u"0.0"_s},
        {std::numeric_limits<double>::infinity(), u"0.0"_s},
        {-std::numeric_limits<double>::infinity(), u"0.0"_s},
    };
    for (const Case &c : cases) {
        // Adds the value to a failure's message, since the loop shares one line for all rows.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(number_text::shortest(c.value), c.expected);
    }
}

TEST(NumberTextTest, ShortestTextReadsBackAsTheSameDouble)
{
    // The fixed seed repeats the same values on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937_64 random(38);
    std::uniform_real_distribution<double> amounts(-1e9, 1e9);
    std::uniform_int_distribution<int> scale(0, 6);
    for (int i = 0; i < 2000; ++i) {
        // Dividing by up to a million varies the number of decimals and reaches small amounts.
        const double value = amounts(random) / std::pow(10.0, scale(random));
        const QString text = number_text::shortest(value);
        bool ok = false;
        // Exact comparison is intended: a single lost digit would give a different double.
        EXPECT_EQ(text.toDouble(&ok), value) << text.toStdString();
        EXPECT_TRUE(ok);
        EXPECT_FALSE(text.contains(u'e') || text.contains(u'E')) << text.toStdString();
        EXPECT_TRUE(text.contains(u'.')) << text.toStdString();
    }
}

TEST(NumberTextTest, WholeGroupedWritesTheNumberPatternsWithWesternDigits)
{
    struct Case {
        double value;
        QString expected;
    };
    // -0.4 rounds to zero and must not keep its minus sign.
    const Case cases[] = {
        {0, u"0"_s},
        {999, u"999"_s},
        {1000, u"1,000"_s},
        {1234567.6, u"1,234,568"_s},
        {2.5, u"3"_s},  // half away from zero
        {-1234.5, u"-1,235"_s},
        {-0.4, u"0"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(number_text::wholeGrouped(c.value), c.expected);
    }
}
