/*
 * Checks how a count, its lines and its summary are turned into maps and documents and read back,
 * and how the screen state is copied. The helpers build one counted line, one uncounted variant
 * line and a session holding both; the tests then change or damage single values. Three forms of a
 * session are covered: a whole cloud document, a header with separate pages, and a local row.
 * Reading supplies defaults for missing keys but throws FormatError for values of the wrong kind.
 */
#include "features/inventory/domain/inventory_count_session.h"
#include "features/inventory/domain/inventory_count_state.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/document_snapshot.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The fraction ends at whole microseconds, so a round trip that keeps microseconds must return an
// equal value.
const Timestamp kStarted(1'765'000'000, 123'456'000);

DocumentSnapshot countDoc(const QVariantMap &data, const QString &id = u"c1"_s)
{
    // The document's id comes from its path, and the data doesn't repeat it, so a reader has to
    // take the id from there.
    return DocumentSnapshot(CloudPath::parse(QString(u"shops/owner1/inventory_counts/"_s + id)), data);
}

// The values agree with each other: 3 - 5 = -2, and -2 * 1000 = -2000. Summaries built from this
// line depend on that.
InventoryCountItem countedLine()
{
    InventoryCountItem item;
    item.productId = u"A"_s;
    item.productName = u"شاي"_s;
    item.barcode = u"2001"_s;
    item.systemStock = 5;
    item.countedStock = 3;
    item.variance = -2;
    item.varianceValue = -2000;
    item.unitCost = 1000;
    item.countedAt = Timestamp(1'765'000'100, 654'321'000);
    item.notes = u"رف 3"_s;
    return item;
}

// This line is uncounted and has no barcode or notes, so it exercises the null values when it is
// written.
InventoryCountItem variantLine()
{
    InventoryCountItem item;
    item.productId = u"B"_s;
    item.productName = u"قميص"_s;
    item.sku = u"B-1"_s;
    item.systemStock = 2;
    item.variantId = u"B1"_s;
    item.variantName = QString();
    return item;
}

InventoryCountSession session()
{
    InventoryCountSession s;
    s.id = u"c1"_s;
    s.shopId = u"owner1"_s;
    s.name = u"جرد الشهر"_s;
    s.startedAt = kStarted;
    s.items = {countedLine(), variantLine()};
    // The summary is derived from the lines and not typed in, so the two can't drift apart when a
    // helper changes.
    s.summary = InventoryCountSummary::of(s.items);
    return s;
}

TEST(InventoryCountItemTest, WritesEveryKeyInOrderWithNullsAndReadsItBack)
{
    const QVariantMap map = variantLine().toMap();
    // Unset values are written as explicit nulls and not left out, so the map has 14 keys whether
    // or not the line was counted.
    EXPECT_EQ(map.size(), 14);
    for (const char16_t *key : {u"barcode", u"countedStock", u"notes", u"countedAt", u"countedBy"})
        EXPECT_EQ(map.value(QString::fromUtf16(key)).typeId(), QMetaType::Nullptr) << QString::fromUtf16(key).toStdString();
    // The stock is written as a double even when it is a whole number such as 2.
    EXPECT_EQ(map.value(u"systemStock"_s).typeId(), QMetaType::Double);
    EXPECT_EQ(InventoryCountItem::fromMap(map), variantLine());
    EXPECT_EQ(InventoryCountItem::fromMap(countedLine().toMap()), countedLine());
}

TEST(InventoryCountItemTest, AnUncountedMapReadsWithoutVarianceAndWrongKindsFail)
{
    // Only two keys are given. The missing count must read as uncounted and not as a count of 0,
    // which would be a shortage of 4.
    const InventoryCountItem bare = InventoryCountItem::fromMap({{u"productId"_s, u"A"_s}, {u"systemStock"_s, 4}});
    EXPECT_FALSE(bare.isCounted());
    EXPECT_FALSE(bare.needsAdjustment());
    EXPECT_EQ(bare.variance, 0);
    EXPECT_EQ(bare.varianceValue, 0);
    EXPECT_EQ(bare.systemStock, 4);
    EXPECT_EQ(bare.productName, QString());

    // One value of a valid line is replaced at a time. Text is not parsed into a date or a number,
    // and a number is not turned into text.
    const std::pair<QString, QVariant> damaged[] = {
        {u"countedAt"_s, u"2025-12-06T05:46:40Z"_s},
        {u"countedStock"_s, u"3"_s},
        {u"productId"_s, 7},
        {u"barcode"_s, 2001},
    };
    for (const auto &[key, value] : damaged) {
        QVariantMap map = countedLine().toMap();
        map.insert(key, value);
        EXPECT_THROW(InventoryCountItem::fromMap(map), FormatError) << key.toStdString();
    }
}

TEST(InventoryCountSummaryTest, IntegersTruncateAndMissingKeysReadZero)
{
    // Counters drop the fraction towards zero, so 3.7 gives 3 and -1.9 gives -1, not -2.
    // Quantities stay doubles.
    const InventoryCountSummary s =
        InventoryCountSummary::fromMap({{u"shortages"_s, 3.7}, {u"overages"_s, -1.9}, {u"totalShortageQty"_s, 2}});
    EXPECT_EQ(s.shortages, 3);
    EXPECT_EQ(s.overages, -1);
    EXPECT_EQ(s.totalShortageQty, 2.0);
    EXPECT_EQ(s.totalProducts, 0);
    EXPECT_EQ(s.netVarianceValue, 0);
    EXPECT_EQ(InventoryCountSummary::fromMap(session().summary->toMap()), *session().summary);
    EXPECT_EQ(session().summary->toMap().keys().size(), 10);
}

TEST(InventoryCountSummaryTest, TotalsCountOnlyCountedLinesBySign)
{
    // The system stock is 2, so a count of 6 is 4 over, worth 4 * 250 = 1000.
    InventoryCountItem over = variantLine().copyWith(6, 4, 4 * 250, kStarted);
    over.unitCost = 250;
    InventoryCountItem exact = variantLine().copyWith(2, 0, 0, kStarted);
    // The fourth line is uncounted: it raises the total to 4 but adds nothing to the counted lines
    // or the sums.
    const InventoryCountSummary s = InventoryCountSummary::of({countedLine(), over, exact, variantLine()});
    EXPECT_EQ(s.totalProducts, 4);
    EXPECT_EQ(s.countedProducts, 3);
    EXPECT_EQ(s.productsWithVariance, 2);
    EXPECT_EQ(s.shortages, 1);
    EXPECT_EQ(s.overages, 1);
    EXPECT_EQ(s.totalShortageQty, 2);
    EXPECT_EQ(s.totalOverageQty, 4);
    EXPECT_EQ(s.totalShortageValue, 2000);
    EXPECT_EQ(s.totalOverageValue, 1000);
    // The net value is overage minus shortage, 1000 - 2000 = -1000.
    EXPECT_EQ(s.netVarianceValue, -1000);
}

TEST(InventoryCountSessionTest, ReaderDefaultsForAMissingStatusStartItemsAndSummary)
{
    FakeClock clock(Timestamp(1'766'000'000, 0));
    const InventoryCountSession s =
        InventoryCountSession::fromFirestore(countDoc({{u"name"_s, u"جرد"_s}}), clock);
    EXPECT_EQ(s.id, u"c1"_s);
    EXPECT_EQ(s.status, u"draft"_s);
    // A missing start time is filled from the clock passed in, which is why the reader needs one.
    EXPECT_EQ(s.startedAt, clock.now());
    EXPECT_TRUE(s.items.isEmpty());
    // A missing summary stays absent and is not replaced by one full of zeros.
    EXPECT_FALSE(s.summary.has_value());
    EXPECT_FALSE(s.completedAt.has_value());
}

TEST(InventoryCountSessionTest, WrongKindsFailTheRead)
{
    FakeClock clock;
    // Items appears twice: once as something that is no list, and once as a list whose element is
    // no map. Both levels are checked.
    const std::pair<QString, QVariant> damaged[] = {
        {u"startedAt"_s, u"2025-12-06T05:46:40Z"_s},
        {u"completedAt"_s, 1'765'000'000'000LL},
        {u"items"_s, u"none"_s},
        {u"items"_s, QVariantList{u"a line"_s}},
        {u"summary"_s, QVariantList{}},
        {u"status"_s, 1},
    };
    for (const auto &[key, value] : damaged) {
        QVariantMap data = session().toFirestore();
        data.insert(key, value);
        EXPECT_THROW(InventoryCountSession::fromFirestore(countDoc(data), clock), FormatError) << key.toStdString();
    }
}

TEST(InventoryCountSessionTest, TheDocumentHoldsNineKeysAndRoundTripsToTheMicrosecond)
{
    FakeClock clock;
    InventoryCountSession s = session();
    s.completedAt = Timestamp(1'765'000'200, 999'999'000);
    const QVariantMap data = s.toFirestore();
    EXPECT_EQ(data.size(), 9);
    // The id belongs to the path, so it must not be stored among the nine keys as well.
    EXPECT_FALSE(data.contains(u"id"_s));
    EXPECT_EQ(InventoryCountSession::fromFirestore(countDoc(data), clock), s);
    EXPECT_EQ(session().toFirestore().value(u"completedAt"_s).typeId(), QMetaType::Nullptr);
}

TEST(InventoryCountSessionTest, PagedLinesReadBackInOrderAndMissingPagesFail)
{
    FakeClock clock;
    InventoryCountSession s = session();
    s.items.clear();
    // Each line gets its own variant id, so a lost, repeated or misplaced line breaks the
    // comparison below.
    for (int i = 0; i < 2'345; ++i) {
        InventoryCountItem line = variantLine();
        line.variantId = u"v"_s + QString::number(i);
        s.items.append(line);
    }
    const int pages = InventoryCountSession::pageCountFor(s.items.size());
    // A page holds 1000 lines, so 2345 lines make two full pages and a last one of 345.
    ASSERT_EQ(pages, 3);
    const QVariantMap header = s.toPagedFirestore(pages);
    EXPECT_TRUE(header.value(u"items"_s).toList().isEmpty());
    QList<QVariantMap> pageData;
    for (int p = 0; p < pages; ++p)
        pageData.append(s.pageMap(p));
    EXPECT_EQ(pageData.last().value(u"items"_s).toList().size(), 345);

    InventoryCountSession read = InventoryCountSession::fromFirestore(countDoc(header), clock, pageData);
    EXPECT_EQ(read.itemPageCount, 3);
    // The session that was read remembers its 3 pages, while the original was never paged. The
    // field is reset so that the rest can be compared as a whole.
    read.itemPageCount = 0;
    EXPECT_EQ(read, s);
    // With one page gone the read must fail. Returning the first 2000 lines would pass off a
    // partial count as the whole one.
    pageData.removeLast();
    EXPECT_THROW(InventoryCountSession::fromFirestore(countDoc(header), clock, pageData), FormatError);
}

TEST(InventoryCountSessionTest, TheLocalRowKeepsItsUnsentFlagAndAppliedLines)
{
    FakeClock clock;
    InventoryCountSession s = session();
    s.hasUnsentEntries = true;
    s.appliedLineCount = 1;
    EXPECT_EQ(InventoryCountSession::fromLocalMap(s.toLocalMap(), std::nullopt, clock), s);
    // The unsent flag concerns this machine alone and stays out of the cloud document, while the
    // number of applied lines goes into both forms.
    EXPECT_FALSE(s.toFirestore().contains(u"hasUnsentEntries"_s));
    EXPECT_EQ(s.toFirestore().value(u"appliedLineCount"_s), 1);
}

TEST(InventoryCountStateTest, CopiesCanDropTheActiveSessionAndTheSearch)
{
    InventoryCountState state;
    state = state.copyWith({.activeSession = session(), .searchQuery = u"شاي"_s});
    ASSERT_TRUE(state.activeSession.has_value());
    // Fields not named in the change keep their values, so an empty optional there means
    // "unchanged" and can't be used to clear one.
    const InventoryCountState kept = state.copyWith({.isLoading = true});
    EXPECT_TRUE(kept.isLoading);
    EXPECT_EQ(kept.activeSession, state.activeSession);
    EXPECT_EQ(kept.searchQuery, u"شاي"_s);
    // Clearing therefore needs its own flags, and both can be set in the same copy.
    const InventoryCountState dropped = state.copyWith({.dropActiveSession = true, .dropSearchQuery = true});
    EXPECT_FALSE(dropped.activeSession.has_value());
    EXPECT_FALSE(dropped.searchQuery.has_value());
}

} // namespace
} // namespace norvale::test
