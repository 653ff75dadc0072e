// The reason code of a stock change made by hand, from its direction, text and supplier.

#include "features/inventory/application/manual_stock_reason.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// One row of the table: the code expected for a direction, a reason text and whether a supplier
// was chosen.
struct ReasonCase {
    ManualStockDirection direction;
    QString reason;
    bool supplier;
    QString code;
};

class ManualStockReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ManualStockReasonTest, GivesTheCodeOfTheTable)
{
    const ReasonCase &c = GetParam();
    EXPECT_EQ(ManualStockReason::reasonCode(c.direction, c.reason, c.supplier), c.code)
        << c.reason.toStdString() << (c.supplier ? " with a supplier" : "");
    // isPurchase has to agree with the code on each row, true where it is purchase and false
    // elsewhere, so the two can't drift apart.
    EXPECT_EQ(ManualStockReason::isPurchase(c.direction, c.reason, c.supplier), c.code == u"purchase"_s);
}

constexpr auto in = ManualStockDirection::increase;
constexpr auto out = ManualStockDirection::decrease;

// On an increase, free text such as the found-in-the-store row gives correction, and a supplier
// counts by the flag, not by the wording: the compensation row names one in its text and still
// gives stockFound. On a decrease the expiry words are found inside a longer text too, the other
// texts here give damage, and the supplier flag doesn't make it a purchase.
INSTANTIATE_TEST_SUITE_P(
    Rows, ManualStockReasonTest,
    ::testing::Values(ReasonCase{in, u"شراء جديد"_s, false, u"purchase"_s},
                      ReasonCase{in, u"استلام متأخر"_s, false, u"purchase"_s},
                      ReasonCase{in, u"إرجاع من الزبون"_s, false, u"returnFromCustomer"_s},
                      ReasonCase{in, u"إرجاع من العميل"_s, false, u"returnFromCustomer"_s},
                      ReasonCase{in, u"تصحيح جرد"_s, false, u"correction"_s},
                      ReasonCase{in, u"إعادة عد"_s, false, u"correction"_s},
                      ReasonCase{in, u"عينات مجانية"_s, false, u"stockFound"_s},
                      ReasonCase{in, u"إنتاج داخلي"_s, false, u"stockFound"_s},
                      ReasonCase{in, u"تعويض من المورد"_s, false, u"stockFound"_s},
                      ReasonCase{in, u"نقل من فرع آخر"_s, false, u"stockFound"_s},
                      ReasonCase{in, u"أخرى"_s, false, u"correction"_s},
                      ReasonCase{in, u"وجدناها بالمخزن"_s, false, u"correction"_s},
                      // A supplier chosen makes any increase a purchase.
                      ReasonCase{in, u"إرجاع من الزبون"_s, true, u"purchase"_s},
                      ReasonCase{in, u"وجدناها بالمخزن"_s, true, u"purchase"_s},
                      ReasonCase{out, u"انتهاء الصلاحية"_s, false, u"expired"_s},
                      ReasonCase{out, u"تالف بسبب انتهاء الصلاحية أمس"_s, false, u"expired"_s},
                      ReasonCase{out, u"سرقة"_s, false, u"damage"_s},
                      ReasonCase{out, u"فقدان"_s, false, u"damage"_s},
                      ReasonCase{out, u"شراء جديد"_s, true, u"damage"_s}));

// Guards the two lists against being merged: the dialog and the form use different words for the
// customer in their return reason, and both wordings give returnFromCustomer in the table above.
TEST(ManualStockReasonListsTest, TheDialogAndTheFormKeepTheirOwnIncreaseLists)
{
    EXPECT_EQ(ManualStockReason::dialogIncreaseReasons().size(), 9);
    EXPECT_EQ(ManualStockReason::formIncreaseReasons().size(), 10);
    EXPECT_TRUE(ManualStockReason::dialogIncreaseReasons().contains(u"إرجاع من الزبون"_s));
    EXPECT_FALSE(ManualStockReason::dialogIncreaseReasons().contains(u"نقل من فرع آخر"_s));
    EXPECT_TRUE(ManualStockReason::formIncreaseReasons().contains(u"إرجاع من العميل"_s));
    EXPECT_EQ(ManualStockReason::dialogDecreaseReasons().size(), 10);
    // Pins the position as well as the text, so moving this entry within the decrease list breaks
    // the test.
    EXPECT_EQ(ManualStockReason::dialogDecreaseReasons().at(1), u"انتهاء الصلاحية"_s);
}

} // namespace
} // namespace norvale::test
