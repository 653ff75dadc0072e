#include "features/pos/domain/cart_item.h"

#include "core/base/app_error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

TEST(CartItemTest, ABundleLineKeepsItsComponentsThroughItsMap)
{
    CartItem line;
    line.productId = u"gift-box"_s;
    line.quantity = 2.5;
    line.variantId = u" red "_s;
    line.isComposite = true;
    CompositeComponent tea;
    tea.componentProductId = u"tea"_s;
    tea.quantity = 3;
    tea.variantId = u"green"_s;
    line.compositeComponents = QList<CompositeComponent>{tea};
    EXPECT_EQ(CartItem::fromMap(line.toMap()), line);
    EXPECT_EQ(line.variantKey(), u"red"_s);
    EXPECT_TRUE(line.sellsComponents());

    CartItem plain;
    plain.productId = u"p1"_s;
    const QVariantMap map = plain.toMap();
    EXPECT_FALSE(map.contains(u"variantId"_s));
    EXPECT_FALSE(map.contains(u"compositeComponents"_s));
    EXPECT_EQ(CartItem::fromMap(map), plain);
    plain.variantId = u"  "_s;
    EXPECT_FALSE(plain.variantKey().has_value());
    plain.isComposite = true;
    plain.compositeComponents = QList<CompositeComponent>{};
    EXPECT_FALSE(plain.sellsComponents());
}

TEST(CartItemTest, AMapWithoutProductOrQuantityIsRefused)
{
    const QVariantMap cases[] = {
        {{u"quantity"_s, 1}},
        {{u"productId"_s, 7}, {u"quantity"_s, 1}},
        {{u"productId"_s, u"p1"_s}},
        {{u"productId"_s, u"p1"_s}, {u"quantity"_s, u"2"_s}},
        {{u"productId"_s, u"p1"_s}, {u"quantity"_s, 2}, {u"variantId"_s, 4}},
    };
    for (const QVariantMap &map : cases)
        EXPECT_THROW(CartItem::fromMap(map), FormatError) << map.keys().join(u',').toStdString();
}

} // namespace
} // namespace norvale
