/*
 * Checks the steps of a bulk save that need no database or cloud: refusing table rows, turning a
 * typed variant into a ProductVariant of the product just created, and wording the report shown at
 * the end. The functions are static and take plain values, so the tests only build input and
 * compare results. The helpers fix most of the typed figures, and the expected prices, stock and
 * purchase costs further down come from them. Messages are compared as whole strings in most
 * places, so a change of wording or punctuation fails here.
 */
#include "features/products/application/bulk_entry_save.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Cost and stock stay optional because absent and zero differ: stock 0 passes the check while
// absent stock is refused. For the cost, 0 and absent are both refused.
TableRowData simple(QString name, std::optional<double> cost, std::optional<int> stock)
{
    TableRowData row;
    row.name = std::move(name);
    row.costPrice = cost;
    row.stock = stock;
    return row;
}

VariantEntryData entry(std::optional<double> wholesale, std::optional<double> vip, QString currency = u"IQD"_s)
{
    // The fixed figures reappear in the expectations: 1500 becomes the cost price, 5000 the retail
    // price, 3 the stock, and the closing 1 the unit cost in the purchase currency when that is
    // USD.
    return VariantEntryData(u"M"_s, u"أحمر"_s, 1500, 5000, wholesale, vip, 3, std::move(currency), 1);
}

TEST(BulkEntrySaveTest, EachFailingRowGivesOneMessageInTableOrder)
{
    // Row 1 passes but still counts, so the messages start at 2. The three spaces of row 2 count
    // as no name, and its message therefore carries none in brackets.
    const QStringList messages = BulkEntrySave::checkRows(
        {simple(u"قميص"_s, 5000, 2), simple(u"   "_s, 5000, 2), simple(u"بنطرون"_s, std::nullopt, 2)});
    EXPECT_EQ(messages, (QStringList{u"الصف 2: الاسم مطلوب"_s, u"الصف 3 (بنطرون): الكلفة والمخزون مطلوبين"_s}));
}

struct RowCase {
    const char *what;
    TableRowData row;
    QString message; // empty: the row passes
};

class BulkEntrySaveRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(BulkEntrySaveRowTest, TheSavesOwnCheck)
{
    // The row goes in alone, which is why every expected message in the table names row 1.
    const QStringList messages = BulkEntrySave::checkRows({GetParam().row});
    if (GetParam().message.isEmpty())
        EXPECT_TRUE(messages.isEmpty()) << GetParam().what << ": " << messages.join(u'|').toStdString();
    else
        EXPECT_EQ(messages, QStringList{GetParam().message}) << GetParam().what;
}

TableRowData withVariants(QList<VariantEntryData> list)
{
    // The row itself has neither cost nor stock, which would refuse a plain row. It can pass only
    // because hasVariants moves the demand to the list of variants.
    TableRowData row = simple(u"حذاء"_s, std::nullopt, std::nullopt);
    row.hasVariants = true;
    row.variants = std::move(list);
    return row;
}

// The check is narrower than it may look: a cost of 0 is refused as missing, yet a cost of -3 and
// a stock of -1 pass, since the product service judges those. Messages about the name leave out
// the bracketed name, while those about cost, stock or variants include it.
INSTANTIATE_TEST_SUITE_P(
    Rows, BulkEntrySaveRowTest,
    ::testing::Values(
        RowCase{"complete", simple(u"قميص"_s, 5000, 2), {}},
        RowCase{"stock 0 may start", simple(u"قميص"_s, 5000, 0), {}},
        RowCase{"negative stock is the service's", simple(u"قميص"_s, 5000, -1), {}},
        RowCase{"negative cost is the service's", simple(u"قميص"_s, -3, 2), {}},
        RowCase{"cost 0", simple(u"قميص"_s, 0, 2), u"الصف 1 (قميص): الكلفة والمخزون مطلوبين"_s},
        RowCase{"no stock", simple(u"قميص"_s, 5000, std::nullopt), u"الصف 1 (قميص): الكلفة والمخزون مطلوبين"_s},
        RowCase{"name of one letter", simple(u"ق"_s, 5000, 2), u"الصف 1: اسم المنتج قصير جداً"_s},
        RowCase{"markup in the name", simple(u"<b>قميص</b>"_s, 5000, 2),
                u"الصف 1: اسم المنتج يحتوي على أحرف غير مسموحة"_s},
        RowCase{"variants without cost and stock", withVariants({entry(std::nullopt, std::nullopt)}), {}},
        RowCase{"variants switched on, none typed", withVariants({}), u"الصف 1 (حذاء): يجب إضافة متغيرات"_s}));

TEST(BulkEntrySaveTest, AVariantTakesTheRetailPriceForAbsentOrZeroTiers)
{
    Product created;
    created.id = u"prod-9"_s;
    const TableRowData row = withVariants({});
    // The two pairs cover absent, zero and negative tiers. Each must fall back to the retail 5000,
    // so -2 is treated like a price that was not typed.
    for (const auto &[wholesale, vip] : {std::pair<std::optional<double>, std::optional<double>>{std::nullopt, 0.0},
                                         {0.0, -2.0}}) {
        const ProductVariant v = BulkEntrySave::variantOf(entry(wholesale, vip), created, row, u"shop-1"_s);
        EXPECT_EQ(v.pricesIqd.value(u"wholesale"_s), 5000);
        EXPECT_EQ(v.pricesIqd.value(u"vip"_s), 5000);
    }
    const ProductVariant typed = BulkEntrySave::variantOf(entry(4500, 4800), created, row, u"shop-1"_s);
    // The whole map is compared, so a missing tier or an additional key fails as well as a wrong
    // price.
    EXPECT_EQ(typed.pricesIqd,
              (QMap<QString, double>{{u"retail"_s, 5000}, {u"wholesale"_s, 4500}, {u"vip"_s, 4800}, {u"cost"_s, 1500}}));
}

TEST(BulkEntrySaveTest, AVariantOfARowWithoutBarcodeTakesTheProductsIdForItsSku)
{
    // The product has a barcode of its own, yet the SKU must not use it. With no barcode on the
    // row the prefix is the product's id, giving prod-9-M - أحمر; once the row has a barcode, that
    // takes the id's place.
    Product created;
    created.id = u"prod-9"_s;
    created.barcode = u"2012345678905"_s;
    TableRowData row = withVariants({});
    const ProductVariant v = BulkEntrySave::variantOf(entry(std::nullopt, std::nullopt), created, row, u"shop-1"_s);
    EXPECT_EQ(v.sku, u"prod-9-M - أحمر"_s);
    EXPECT_EQ(v.productId, u"prod-9"_s);
    EXPECT_EQ(v.shopId, u"shop-1"_s);
    EXPECT_EQ(v.attributes, (VariantAttributes{{u"المقاس"_s, u"M"_s}, {u"اللون"_s, u"أحمر"_s}}));
    EXPECT_EQ(v.stock, 3);
    EXPECT_TRUE(v.isActive);
    EXPECT_EQ(v.lastPurchaseCurrency, u"IQD"_s);
    EXPECT_EQ(v.lastUnitCostInPurchaseCurrency, 1500);
    row.barcode = u"6291041500213"_s;
    EXPECT_EQ(BulkEntrySave::variantOf(entry(std::nullopt, std::nullopt), created, row, u"s"_s).sku,
              u"6291041500213-M - أحمر"_s);
    // For IQD the last purchase cost equals the cost price, 1500. For USD it is the amount typed
    // in dollars, 1, so the dinar figure must not be stored under the dollar currency.
    const ProductVariant dollars = BulkEntrySave::variantOf(entry(std::nullopt, std::nullopt, u"USD"_s), created, row, u"s"_s);
    EXPECT_EQ(dollars.lastPurchaseCurrency, u"USD"_s);
    EXPECT_EQ(dollars.lastUnitCostInPurchaseCurrency, 1);
}

TEST(BulkEntrySaveTest, TheReportTellsCreatedSkippedAndRefused)
{
    // The fields run: products created, rows skipped, variants created, detail lines, variants
    // refused. With 3, 0, 2 the text names both counts; with no variants, as in the next report,
    // that part of the sentence is dropped.
    BulkEntrySave::Report all{3, 0, 2, {}, 0};
    EXPECT_EQ(all.title(), u"✅ تم الحفظ"_s);
    EXPECT_EQ(all.text(), u"تم إنشاء 3 منتج و 2 متغير.\n"_s);
    EXPECT_TRUE(all.complete());

    BulkEntrySave::Report mixed{2, 1, 0, {u"• شاي: الاسم مكرر"_s}, 0};
    EXPECT_EQ(mixed.title(), u"✅ تم الحفظ"_s);
    EXPECT_EQ(mixed.text(), u"تم إنشاء 2 منتج.\nتم تجاهل 1 منتج (مكرر أو غير صالح).\n\nتفاصيل:\n• شاي: الاسم مكرر"_s);
    EXPECT_FALSE(mixed.complete());

    BulkEntrySave::Report none{0, 2, 0, {u"• أ: x"_s, u"• ب: y"_s}, 0};
    EXPECT_EQ(none.title(), u"⚠️ لم يتم الحفظ"_s);

    const QString line = BulkEntrySave::refusedVariantLine(u"حذاء"_s, entry(std::nullopt, std::nullopt));
    EXPECT_EQ(line, u"• حذاء (M - أحمر): ما انحفظ هذا المتغير"_s);
    // No row was skipped here, but one variant was refused. That alone must make the report
    // incomplete and take away the plain success title, although a product and a variant were
    // created.
    BulkEntrySave::Report refused{1, 0, 1, {line}, 1};
    EXPECT_NE(refused.title(), u"✅ تم الحفظ"_s);
    EXPECT_FALSE(refused.complete());
    EXPECT_TRUE(refused.text().contains(u"تفاصيل:\n"_s + line)) << refused.text().toStdString();
    EXPECT_EQ(BulkEntrySave::skippedLine(u"س"_s, ProductEntryResult::skipped(QString())), u"• س: تم التجاهل"_s);
}

} // namespace
} // namespace norvale
