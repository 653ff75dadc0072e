/*
 * Checks the mapping between a bulk adjustment's reason and its wire text in both directions:
 * first that reading takes exact names only and counts absent text as a purchase, then that a
 * written name reads back to its reason.
 */
#include "features/inventory/domain/bulk_adjust_reason_code.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST(BulkAdjustReasonCodeTest, AbsentTextIsAPurchaseAndOnlyExactWireNamesReadAsTheirReason)
{
    // Absent and empty text differ: std::nullopt yields purchase, while an empty string yields no
    // reason. "correction " with its trailing space is refused too, so a caller must trim before
    // reading.
    const std::pair<std::optional<QString>, std::optional<BulkAdjustReasonCode>> cases[] = {
        {std::nullopt, BulkAdjustReasonCode::purchase},
        {u"purchase"_s, BulkAdjustReasonCode::purchase},
        {u"stockFound"_s, BulkAdjustReasonCode::stockFound},
        {u"correction"_s, BulkAdjustReasonCode::correction},
        {u"damage"_s, BulkAdjustReasonCode::damage},
        {u"returnFromCustomer"_s, BulkAdjustReasonCode::returnFromCustomer},
        {u"initialCount"_s, BulkAdjustReasonCode::initialCount},
        // a sheet's typo or other letter case is refused, never read as a purchase
        {u"StockFound"_s, std::nullopt},
        {u"stockfound"_s, std::nullopt},
        {u"Purchase"_s, std::nullopt},
        {u"correction "_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"شراء"_s, std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(BulkAdjustReasonCodeX::fromWire(text), expected) << text.value_or(u"(absent)"_s).toStdString();
}

TEST(BulkAdjustReasonCodeTest, EveryReasonReadsBackFromItsWireName)
{
    for (BulkAdjustReasonCode code :
         {BulkAdjustReasonCode::purchase, BulkAdjustReasonCode::stockFound, BulkAdjustReasonCode::correction,
          BulkAdjustReasonCode::damage, BulkAdjustReasonCode::returnFromCustomer, BulkAdjustReasonCode::initialCount})
        EXPECT_EQ(BulkAdjustReasonCodeX::fromWire(BulkAdjustReasonCodeX::wireName(code)), code);
    // The loop above would still pass if a name changed in both directions at once; this literal
    // pins one spelling.
    EXPECT_EQ(BulkAdjustReasonCodeX::wireName(BulkAdjustReasonCode::returnFromCustomer), u"returnFromCustomer"_s);
}

} // namespace
} // namespace norvale::test
