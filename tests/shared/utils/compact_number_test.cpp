/*
 * Checks formatCompactNumber against a table of values and exact texts, then once more with an
 * Arabic default locale, where the digits and the decimal point must stay Western.
 */
#include "shared/utils/compact_number.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <ostream>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

struct CompactCase {
    double value;
    const char *expected;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// CompactCase; a failure then names the expected text instead of the raw bytes.
void PrintTo(const CompactCase &c, std::ostream *os)
{
    *os << c.expected;
}

class CompactNumberTest : public ::testing::TestWithParam<CompactCase> {};

TEST_P(CompactNumberTest, ShowsThreeSignificantDigitsAndTheUnit)
{
    EXPECT_EQ(formatCompactNumber(GetParam().value), QString::fromUtf8(GetParam().expected));
}

// The unit is settled after rounding: 999'950 is 999.95 thousand, which three digits would turn
// into 1000K, so it reads 1M.
INSTANTIATE_TEST_SUITE_P(Table, CompactNumberTest,
                         ::testing::Values(CompactCase{0, "0"}, CompactCase{950, "950"}, CompactCase{999, "999"},
                                           CompactCase{12.345, "12.3"}, CompactCase{0.004, "0"},
                                           CompactCase{1000, "1K"}, CompactCase{1200, "1.2K"},
                                           CompactCase{1234, "1.23K"}, CompactCase{12'345, "12.3K"},
                                           CompactCase{123'456, "123K"}, CompactCase{999'950, "1M"},
                                           CompactCase{3'400'000, "3.4M"}, CompactCase{2'500'000'000, "2.5B"},
                                           CompactCase{-250, "-250"}, CompactCase{-1'500'000, "-1.5M"},
                                           CompactCase{7e12, "7T"}));

TEST(CompactNumberLocaleTest, IgnoresTheMachineLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Iraq));
    const QString text = formatCompactNumber(1'234'000);
    // Put back before the check, so later tests in this process keep their locale.
    QLocale::setDefault(before);
    EXPECT_EQ(text, u"1.23M"_s);
}

} // namespace
} // namespace norvale
