#include "features/sales/domain/sale.h"

#include "core/base/app_error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

TEST(SaleTest, ASaleReadsBackWithItsLinesAndPayments)
{
    Sale sale;
    sale.id = u"s1"_s;
    sale.shopId = u"owner1"_s;
    CartItem line;
    line.productId = u"p1"_s;
    line.quantity = 1.5;
    sale.items = {line};
    sale.paymentMethods = {{{u"type"_s, u"cash"_s}, {u"amount"_s, 3000}}, {{u"type"_s, u"credit"_s}, {u"amount"_s, 500}}};
    sale.paidInPrimaryCurrency = 3000;
    sale.dueInPrimaryCurrency = 500;
    const Sale back = Sale::fromMap(sale.toMap());
    EXPECT_EQ(back.id, sale.id);
    EXPECT_EQ(back.shopId, sale.shopId);
    EXPECT_EQ(back.items, sale.items);
    EXPECT_EQ(back.paymentMethods, sale.paymentMethods);
    EXPECT_EQ(back.paidInPrimaryCurrency, 3000);
    EXPECT_EQ(back.dueInPrimaryCurrency, 500);

    // Elements that are not maps are passed over; amounts that are not numbers read 0.
    QVariantMap stored = sale.toMap();
    stored.insert(u"id"_s, QVariant::fromValue(nullptr));
    stored.insert(u"items"_s, QVariantList{u"junk"_s, line.toMap()});
    stored.insert(u"paymentMethods"_s, QVariantList{5});
    stored.insert(u"dueInPrimaryCurrency"_s, u"500"_s);
    const Sale lenient = Sale::fromMap(stored);
    EXPECT_FALSE(lenient.id.has_value());
    EXPECT_EQ(lenient.items, sale.items);
    EXPECT_TRUE(lenient.paymentMethods.isEmpty());
    EXPECT_EQ(lenient.dueInPrimaryCurrency, 0);
}

TEST(SaleTest, ASaleWithoutShopOrLinesIsRefused)
{
    EXPECT_THROW(Sale::fromMap({{u"items"_s, QVariantList{}}}), FormatError);
    EXPECT_THROW(Sale::fromMap({{u"shopId"_s, u"owner1"_s}}), FormatError);
    EXPECT_THROW(Sale::fromMap({{u"shopId"_s, u"owner1"_s}, {u"items"_s, u"none"_s}}), FormatError);
}

} // namespace
} // namespace norvale
