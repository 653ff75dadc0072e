/*
 * Checks the draft made from a scanned barcode: when it may be saved, how it turns into the entry
 * service's ProductDraft, and how the outcome of a batch is worded. Tests start from complete(), a
 * draft that can be saved, and change what they are about.
 */
#include "features/products/application/scanned_product_draft.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// manual() already gives a usable name built from the barcode, so cost, retail price and stock are
// what is left to fill in.
ScannedProductDraft complete()
{
    ScannedProductDraft d = ScannedProductDraft::manual(u"6291234567890"_s);
    d.cost = 1000;
    d.retailPrice = 1500;
    d.stock = 5;
    return d;
}

TEST(ScannedProductDraftTest, ADraftIsIncompleteUntilItCanBeSaved)
{
    struct Case {
        const char *what;
        std::function<void(ScannedProductDraft &)> edit;
        bool incomplete;
    };
    // A stock of 0 is allowed but a cost of 0 is not, and an absent value is refused in each of
    // the three number fields. A name needs more than one letter, and spaces do not count.
    const QList<Case> cases = {
        {"complete", [](ScannedProductDraft &) {}, false},
        {"a stock of 0", [](ScannedProductDraft &d) { d.stock = 0; }, false},
        {"no stock", [](ScannedProductDraft &d) { d.stock.reset(); }, true},
        {"a stock below 0", [](ScannedProductDraft &d) { d.stock = -1; }, true},
        {"no cost", [](ScannedProductDraft &d) { d.cost.reset(); }, true},
        {"a cost of 0", [](ScannedProductDraft &d) { d.cost = 0; }, true},
        {"no retail price", [](ScannedProductDraft &d) { d.retailPrice.reset(); }, true},
        {"an empty name", [](ScannedProductDraft &d) { d.name.clear(); }, true},
        {"a name of spaces", [](ScannedProductDraft &d) { d.name = u"   "_s; }, true},
        {"a name with markup", [](ScannedProductDraft &d) { d.name = u"<script>"_s; }, true},
        {"a name of one letter", [](ScannedProductDraft &d) { d.name = u"ق"_s; }, true},
    };
    for (const auto &c : cases) {
        // A fresh draft per case keeps one edit from hiding the effect of the next.
        ScannedProductDraft d = complete();
        c.edit(d);
        EXPECT_EQ(d.isIncomplete(), c.incomplete) << c.what;
    }
    ScannedProductDraft marked = complete();
    // Quotation marks are refused like the angle brackets above, with a message the user can read.
    marked.name = u"عطر \"فاخر\""_s;
    EXPECT_EQ(marked.nameProblem(), u"اسم المنتج يحتوي على أحرف غير مسموحة"_s);
    EXPECT_EQ(complete().nameProblem(), std::nullopt);
    EXPECT_EQ(complete().name, u"منتج جديد - 6291234567890"_s);
}

TEST(ScannedProductDraftTest, BecomesTheEntryServicesDraft)
{
    ScannedProductDraft d = complete();
    d.barcode = u"012345678905"_s;  // a UPC-A code goes as scanned
    // With no wholesale price the retail price stands in, so wholesale becomes 1500, while the VIP
    // price given, 1400, is kept.
    d.wholesalePrice.reset();
    d.vipPrice = 1400;
    d.reorderLevel = 4;
    d.location = u"رف 3"_s;
    ProductDraft iqd = d.toProductDraft();
    EXPECT_EQ(iqd.barcode, u"012345678905"_s);
    EXPECT_EQ(iqd.pricesIqd, (PriceMap{{u"retail"_s, 1500}, {u"wholesale"_s, 1500}, {u"vip"_s, 1400}}));
    EXPECT_EQ(iqd.pricesUsd, (PriceMap{{u"retail"_s, 0}, {u"wholesale"_s, 0}, {u"vip"_s, 0}}));
    EXPECT_EQ(iqd.cost, 1000.0);
    EXPECT_EQ(iqd.lastPurchaseCurrency, u"IQD"_s);
    EXPECT_EQ(iqd.lastUnitCostInPurchaseCurrency, 1000.0);
    EXPECT_EQ(iqd.initialStock, 5);
    EXPECT_EQ(iqd.lowStockThreshold, 4);
    EXPECT_EQ(iqd.location, u"رف 3"_s);
    // For a purchase in dollars the 2 goes to the last unit cost with its currency, and cost stays
    // empty, so the amount is not taken for dinars.
    d.currency = u"USD"_s;
    d.cost = 2;
    const ProductDraft usd = d.toProductDraft();
    EXPECT_EQ(usd.cost, std::nullopt);
    EXPECT_EQ(usd.lastPurchaseCurrency, u"USD"_s);
    EXPECT_EQ(usd.lastUnitCostInPurchaseCurrency, 2.0);
}

TEST(ScannedProductDraftTest, TheResultCallsDuplicatesDuplicatesOnly)
{
    const ProductEntryResult created = ProductEntryResult::created(Product{});
    struct Case {
        QList<ProductEntryResult> results;
        QString text;
    };
    // Results and names are matched by position. The word for "duplicate" is dropped as soon as
    // one skipped row has another reason: a failed save and a duplicate name give 2 skipped
    // without it. Rows that were created get no line of their own.
    const QList<Case> cases = {
        {{created, created}, u"✅ انتسجّل 2 منتج. تم تجاهل 0 منتج (مكرر)."_s},
        {{created, ProductEntryResult::kDuplicateBarcode},
         u"✅ انتسجّل 1 منتج. تم تجاهل 1 منتج (مكرر).\n\n• ب: الباركود مستخدم مسبقاً"_s},
        {{ProductEntryResult::kSaveFailed, ProductEntryResult::kDuplicateName},
         u"✅ انتسجّل 0 منتج. تم تجاهل 2 منتج.\n\n• أ: صار خطأ — حاول مرة ثانية\n• ب: اسم المنتج موجود مسبقاً"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScannedProducts::resultText(c.results, {u"أ"_s, u"ب"_s}), c.text);
}

} // namespace
} // namespace norvale
