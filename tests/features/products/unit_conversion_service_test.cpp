/*
 * Checks which conversion factors the unit conversion service accepts: a missing, zero, negative,
 * NaN or infinite factor is refused, while a fraction such as 0.25 passes just as 12 does.
 */
#include "features/products/application/unit_conversion_service.h"

#include <gtest/gtest.h>

#include <limits>

namespace norvale {
namespace {

TEST(UnitConversionServiceTest, OnlyPresentFinitePositiveFactorsAreValid)
{
    const std::pair<std::optional<double>, bool> cases[] = {
        {std::nullopt, false},
        {0.0, false},
        {-2.0, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
        {0.25, true},
        {12.0, true},
    };
    // The -99 only labels a missing factor in a failure message.
    for (const auto &[factor, valid] : cases)
        EXPECT_EQ(UnitConversionService::isValidConversionFactor(factor), valid) << factor.value_or(-99);
}

} // namespace
} // namespace norvale
