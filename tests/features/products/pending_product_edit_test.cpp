/*
 * Checks how edits typed on a product card are held and then laid over whatever the store holds at
 * save time. The tests open an edit on listed(), type into it, and read it back or call applyTo
 * with a stored product. storedMeanwhile() differs from listed(), so a stale value kept from
 * opening would show in the result. PendingProductEdit covers the product's fields; QuickPriceEdit
 * covers the price tiers and is asked for its error before it is applied.
 */
#include "features/products/application/pending_product_edit.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// The cost sits in two places, the "cost" tier and a field of its own, both 20000, so a test can
// tell which one a save changed.
Product listed()
{
    Product p;
    p.id = u"p1"_s;
    p.name = u"شاي محمود"_s;
    p.category = u"مشروبات"_s;
    p.brand = u"محمود"_s;
    p.brandId = u"b1"_s;
    p.pricesIqd = {{u"retail"_s, 25000}, {u"vip"_s, 24000}, {u"wholesale"_s, 23000}, {u"cost"_s, 20000}};
    p.pricesUsd = {{u"retail"_s, 17}};
    p.stock = 40;
    p.costPriceInPrimaryCurrency = 20000;
    return p;
}

// Another till changed the VIP price and the cost, and sold two, while this card was edited.
Product storedMeanwhile()
{
    Product p = listed();
    p.pricesIqd.insert(u"vip"_s, 21000);
    p.costPriceInPrimaryCurrency = 19000;
    p.isOnSale = true;
    p.stock = 38;
    return p;
}

TEST(PendingProductEditTest, WritesOnlyTheTypedFieldsOntoTheStoredProduct)
{
    PendingProductEdit edit(listed());
    // The trailing space survives in shown() and is cut off by applyTo.
    edit.setName(u"شاي محمود الأصلي "_s);
    edit.setPrice(u"retail"_s, u"٢٦٠٠٠"_s);
    EXPECT_EQ(edit.shown().name, u"شاي محمود الأصلي "_s);
    const Product saved = edit.applyTo(storedMeanwhile());
    EXPECT_EQ(saved.name, u"شاي محمود الأصلي"_s);
    EXPECT_DOUBLE_EQ(saved.pricesIqd.value(u"retail"_s), 26000);
    EXPECT_DOUBLE_EQ(saved.pricesIqd.value(u"vip"_s), 21000);
    EXPECT_DOUBLE_EQ(saved.pricesIqd.value(u"cost"_s), 20000);
    EXPECT_EQ(saved.costPriceInPrimaryCurrency, 19000);
    EXPECT_TRUE(saved.isOnSale);
    EXPECT_EQ(saved.stock, 38);
    EXPECT_EQ(saved.pricesUsd, listed().pricesUsd);
}

TEST(PendingProductEditTest, IgnoresTextThatIsNotANumber)
{
    PendingProductEdit edit(listed());
    edit.setPrice(u"retail"_s, u"abc"_s);
    // The threshold takes whole numbers, so 1.5 is dropped like "abc" and the edit stays empty,
    // while a price may be 12.5.
    edit.setLowStockThreshold(u"1.5"_s);
    EXPECT_TRUE(edit.isEmpty());
    edit.setPrice(u"retail"_s, u"12.5"_s);
    edit.setLowStockThreshold(u"۷"_s);
    const Product saved = edit.applyTo(listed());
    EXPECT_DOUBLE_EQ(saved.pricesIqd.value(u"retail"_s), 12.5);
    EXPECT_EQ(saved.lowStockThreshold, 7);
}

TEST(PendingProductEditTest, AnEmptiedFieldClearsTheValueNeverStoresAnEmptyText)
{
    PendingProductEdit edit(listed());
    edit.setCategory(u""_s);
    // Blanks count as empty. Clearing the brand drops brandId with it, or the product would still
    // point at the old brand.
    edit.setBrand(u"  "_s);
    edit.setLocation(u"رف 3"_s);
    const Product saved = edit.applyTo(listed());
    EXPECT_FALSE(saved.category.has_value());
    EXPECT_FALSE(saved.brand.has_value());
    EXPECT_FALSE(saved.brandId.has_value());
    EXPECT_EQ(saved.location, u"رف 3"_s);
}

TEST(PendingProductEditTest, RefusesANameTheFormWouldRefuse)
{
    struct Case {
        QString name;
        std::optional<QString> error;
    };
    const Case cases[] = {{u""_s, u"يجب إدخال اسم المنتج"_s},
                          {u"   "_s, u"يجب إدخال اسم المنتج"_s},
                          {u"ش"_s, u"اسم المنتج قصير جداً"_s},
                          {u"شاي <b>"_s, u"اسم المنتج يحتوي على أحرف غير مسموحة"_s},
                          {u"شاي"_s, std::nullopt}};
    for (const Case &c : cases) {
        PendingProductEdit edit(listed());
        edit.setName(c.name);
        EXPECT_EQ(edit.nameError(), c.error) << c.name.toStdString();
    }
    // A name that was not typed raises no error.
    EXPECT_EQ(PendingProductEdit(listed()).nameError(), std::nullopt);
}

TEST(QuickPriceEditTest, OpensOnTheShortestDecimalForm)
{
    EXPECT_EQ(QuickPriceEdit::priceText(25000), u"25000.0"_s);
    EXPECT_EQ(QuickPriceEdit::priceText(12.5), u"12.5"_s);
    EXPECT_EQ(QuickPriceEdit::priceText(0), u"0.0"_s);
    const QuickPriceEdit edit(listed());
    EXPECT_EQ(edit.initialText(u"retail"_s), u"25000.0"_s);
    EXPECT_EQ(edit.initialText(u"vip"_s), u"24000.0"_s);
}

TEST(QuickPriceEditTest, SavesTheChangedPricesOntoTheStoredMapOfThreeTiers)
{
    QuickPriceEdit edit(listed());
    edit.setText(u"retail"_s, u"27000"_s);
    // An emptied wholesale price is accepted and saved as 0, which an emptied retail price would
    // not be.
    edit.setText(u"wholesale"_s, u""_s);
    ASSERT_EQ(edit.error(storedMeanwhile()), std::nullopt);
    const Product saved = edit.applyTo(storedMeanwhile());
    // The map is compared whole: retail is the typed 27000, vip is the stored 21000 rather than
    // the 24000 seen on opening, and the "cost" tier is gone.
    EXPECT_EQ(saved.pricesIqd, (PriceMap{{u"retail"_s, 27000}, {u"wholesale"_s, 0}, {u"vip"_s, 21000}}));
    EXPECT_EQ(saved.costPriceInPrimaryCurrency, 19000);
    EXPECT_EQ(saved.pricesUsd, listed().pricesUsd);
}

TEST(QuickPriceEditTest, RefusesAnEmptyOrNonPositiveRetailPrice)
{
    for (const QString &typed : {u""_s, u"0"_s, u"-5"_s, u"abc"_s}) {
        QuickPriceEdit edit(listed());
        edit.setText(u"retail"_s, typed);
        EXPECT_EQ(edit.error(listed()), QuickPriceEdit::kRetailRequired) << typed.toStdString();
    }
}

} // namespace
} // namespace norvale
