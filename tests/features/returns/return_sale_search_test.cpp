// The returns' search page without widgets: the range of Iraq days over the live sales of the
// shop, its filter, and the search by number with its refusals.

#include "features/returns/application/return_sale_search.h"

#include "core/data/repo_test_fixture.h"
#include "features/sales/data/sale_local_records.h"
#include "shared/features/access_sources.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// Tests that don't look at the date pass an empty one, which makes an invalid QDateTime. Only the
// id matters to them.
Sale saleAt(const QString &id, const QDateTime &at)
{
    Sale sale;
    sale.id = id;
    sale.shopId = kShop;
    sale.employeeId = kShop;
    sale.createdAt = Timestamp::fromDateTime(at);
    sale.totalInPrimaryCurrency = 1000;
    return sale;
}

QStringList idsOf(const QList<Sale> &sales)
{
    QStringList ids;
    for (const Sale &s : sales)
        ids.append(s.id.value_or(u"<none>"_s));
    return ids;
}

QDateTime iraq(QDate day, QTime time)
{
    return QDateTime(day, time, ShopDateUtils::iraqZone());
}

// Runs a task to its end on the event loop.
template<typename T>
T finish(QCoro::Task<T> task)
{
    return norvale::waitFor(std::move(task));
}

// The machine is offline and sales are saved straight into the box, so the list is fed from local
// records. The shop and the two dates are live sources: a test changes them after the list is made
// and expects the list to follow.
class ReturnsSalesListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        machine->setOnline(false);
        repository = std::make_shared<SalesRepository>(machine->database, *machine->local, *machine->sync,
                                                       &machine->auth,
                                                       RepositoryEnvironment{&clock, &machine->connectivity});
        repository->markSalesBoxWhole(kShop);
    }
    // The callback captures the fixture, so a list must not outlive the test that made it.
    std::shared_ptr<ReturnsSalesList> makeList()
    {
        return std::make_shared<ReturnsSalesList>(&shop, start, end,
                                                  [this](const QString &shopId, const QDateTime &from, const QDateTime &to) {
                                                      // Counts requests for a stream, which lets a test
                                                      // tell an empty answer from the store apart from a
                                                      // store that was not asked.
                                                      ++streamsAsked;
                                                      return repository->getSalesForDateRangeStream(shopId, from, to);
                                                  });
    }
    // The condition is never true, so this spends the full 300 ms on the event loop. That gives a
    // change time to arrive, and also gives an unwanted one time to show itself.
    void settle() { machine->runUntil([] { return false; }, std::chrono::milliseconds(300)); }

    // 2026-03-11 12:00 UTC: 15:00 in Iraq.
    FakeClock clock{Timestamp::fromMillis(1'773'230'400'000)};
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::shared_ptr<SalesRepository> repository;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    QDate today = QDate(2026, 3, 11);
    // Both end days count, so the starting range covers eight days, 4 to 11 March.
    std::shared_ptr<ReturnsDate> start = std::make_shared<ReturnsDate>(today.addDays(-7));
    std::shared_ptr<ReturnsDate> end = std::make_shared<ReturnsDate>(today);
    int streamsAsked = 0;
};

// Runs under several machine zones: the range is made of Iraq days whatever the zone.
TEST_F(ReturnsSalesListTest, TheRangeIsWholeIraqDaysWhateverTheMachinesZone)
{
    // Two of these sales would be misplaced by UTC days. 00:05 on 4 March in Iraq is 21:05 UTC on
    // the 3rd and would be lost, and 00:10 on the 12th is 21:10 UTC on the 11th and would slip in.
    SaleLocalRecords records(*machine->local);
    records.saveSale(kShop, saleAt(u"late-today"_s, iraq(today, QTime(23, 50))));
    records.saveSale(kShop, saleAt(u"first-day"_s, iraq(today.addDays(-7), QTime(0, 5))));
    records.saveSale(kShop, saleAt(u"before-range"_s, iraq(today.addDays(-8), QTime(23, 55))));
    records.saveSale(kShop, saleAt(u"tomorrow"_s, iraq(today.addDays(1), QTime(0, 10))));
    const auto list = makeList();
    settle();
    ASSERT_EQ(list->state().status, LoadStatus::loaded);
    EXPECT_EQ(idsOf(list->state().sales), (QStringList{u"late-today"_s, u"first-day"_s}));

    // A picked day is its Iraq midnight: moving the end to tomorrow takes the 00:10 sale in.
    end->setDate(today.addDays(1));
    settle();
    EXPECT_EQ(idsOf(list->state().sales), (QStringList{u"tomorrow"_s, u"late-today"_s, u"first-day"_s}));
}

TEST_F(ReturnsSalesListTest, AStartAfterTheEndOrNoShopListsNothingWithoutAskingTheStore)
{
    SaleLocalRecords(*machine->local).saveSale(kShop, saleAt(u"s1"_s, iraq(today, QTime(10, 0))));
    // Set before the list is made, so even its first load meets the reversed range. The result is
    // loaded and empty, not an error or an endless loading state.
    start->setDate(today.addDays(1));
    const auto list = makeList();
    settle();
    EXPECT_EQ(list->state().status, LoadStatus::loaded);
    EXPECT_TRUE(list->state().sales.isEmpty());
    EXPECT_EQ(streamsAsked, 0);

    // Start and end are now the same day, which is a valid range of one day, and the list recovers
    // without being rebuilt.
    start->setDate(today);
    settle();
    EXPECT_EQ(idsOf(list->state().sales), QStringList{u"s1"_s});
    // The sale found above is still in the box. Each of these shop states must clear it from the
    // list and still count as loaded.
    for (const ShopState &state : {ShopState::loading(), ShopState::failed(), ShopState::none()}) {
        shop.setShopState(state);
        settle();
        EXPECT_EQ(list->state().status, LoadStatus::loaded);
        EXPECT_TRUE(list->state().sales.isEmpty());
    }
}

// A sale without an id is matched against the text "n/a". So "/" and "N/" find it, while "n/ab" is
// longer than that text and finds nothing.
TEST(ReturnsSalesListFilterTest, MatchesTheIdOrInvoiceNumberInAnyCase)
{
    Sale upper = saleAt(u"INV-AB12"_s, QDateTime::currentDateTimeUtc());
    Sale lower = saleAt(u"inv-cd34"_s, QDateTime::currentDateTimeUtc());
    Sale noId = saleAt(u"x"_s, QDateTime::currentDateTimeUtc());
    noId.id = std::nullopt;
    const QList<Sale> sales{upper, lower, noId};
    // An empty filter keeps everything in the given order. Spaces around the filter are ignored,
    // as "  Inv-  " shows.
    const struct {
        const char *filter;
        QStringList ids;
    } rows[] = {
        {"", {u"INV-AB12"_s, u"inv-cd34"_s, u"<none>"_s}},
        {"ab12", {u"INV-AB12"_s}},
        {"CD34", {u"inv-cd34"_s}},
        {"  Inv-  ", {u"INV-AB12"_s, u"inv-cd34"_s}},
        {"n/a", {u"<none>"_s}},
        {"/", {u"<none>"_s}},
        {"N/", {u"<none>"_s}},
        {"n/ab", {}},
        {"zz", {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.filter);
        EXPECT_EQ(idsOf(ReturnsSalesList::filter(sales, QString::fromUtf8(row.filter))), row.ids);
    }
}

// ---- the search by number ----

class ReturnSaleSearchTest : public ::testing::Test {
protected:
    // Builds a search over two fake reads. The keys of foldedIds must be given in small letters,
    // because the asked id is folded before the lookup, while exactIds is compared letter for
    // letter.
    ReturnSaleSearch searchOver(QMap<QString, Sale> exactIds, QMap<QString, Sale> foldedIds)
    {
        ReturnSaleSearch::Reads reads;
        // The id is taken by value because this is a coroutine, and its frame keeps its own copy
        // of a parameter. The captures stay in the lambda object, so the search must live until
        // the task has ended.
        reads.exact = [this, exactIds](QString id) -> QCoro::Task<std::optional<Sale>> {
            ++exactReads;
            askedExact.append(id);
            if (exactIds.contains(id))
                co_return exactIds.value(id);
            co_return std::nullopt;
        };
        reads.folded = [this, foldedIds](QString id) -> std::optional<Sale> {
            ++foldedReads;
            if (foldedIds.contains(id.toCaseFolded()))
                return foldedIds.value(id.toCaseFolded());
            return std::nullopt;
        };
        return ReturnSaleSearch(std::move(reads));
    }
    // The counters run on through a whole test and are not reset for each search, so a zero has to
    // be checked before a later search adds to them.
    int exactReads = 0;
    int foldedReads = 0;
    QStringList askedExact;
};

TEST_F(ReturnSaleSearchTest, TextThatCantBeAnIdIsRefusedBeforeAnyRead)
{
    // Letters and digits of other scripts pass along with the hyphen and the underscore. A slash,
    // dot, space, percent sign or question mark is refused, and so is empty text.
    const struct {
        const char *text;
        bool id;
    } rows[] = {
        {"INV-AB12", true}, {"inv_0001", true}, {"بيع-0001", true}, {"٤٥٦abc", true}, {"a/b", false},
        {"../sales", false}, {"a b", false}, {"a.b", false}, {"", false}, {"a%2Fb", false}, {"id?x=1", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ReturnSaleSearch::isDocumentIdText(QString::fromUtf8(row.text)), row.id);
    }
    // The fake store does hold a sale under "a/b", so an empty result can only come from the
    // refusal and not from a failed lookup.
    const ReturnSaleSearch search = searchOver({{u"a/b"_s, saleAt(u"a/b"_s, {})}}, {});
    // The text with spaces around it is refused like the bare one, and text made of spaces alone
    // has nothing left to search for.
    for (const char *text : {"a/b", " a/b ", "x/../y", "   "}) {
        EXPECT_FALSE(finish(search.find(QString::fromUtf8(text))).has_value()) << text;
    }
    EXPECT_EQ(exactReads, 0) << "no read is made for text that can't be a document id";
    EXPECT_EQ(foldedReads, 0);
}

TEST_F(ReturnSaleSearchTest, TheExactIdComesFirstThenTheIdInAnyCase)
{
    // The two ids differ only in case, so the id of the sale found tells which read supplied it.
    const Sale stored = saleAt(u"inv-ab12"_s, {});
    const Sale upper = saleAt(u"INV-AB12"_s, {});
    // Both exist: the exact id wins and no folded look is made.
    {
        const ReturnSaleSearch search = searchOver({{u"INV-AB12"_s, upper}}, {{u"inv-ab12"_s, stored}});
        const std::optional<Sale> found = finish(search.find(u"  INV-AB12 "_s));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->id, upper.id);
        EXPECT_EQ(askedExact, QStringList{u"INV-AB12"_s}) << "the number is trimmed before the read";
        EXPECT_EQ(foldedReads, 0);
    }
    // Only the small-letter id is stored: typed as printed, it is found.
    {
        // The exact read knows nothing here, so the search has to go on to the folded one. The
        // sale comes back with its id as stored, not as typed.
        const ReturnSaleSearch search = searchOver({}, {{u"inv-ab12"_s, stored}});
        const std::optional<Sale> found = finish(search.find(u"INV-AB12"_s));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->id, stored.id);
    }
    const ReturnSaleSearch none = searchOver({}, {});
    EXPECT_FALSE(finish(none.find(u"INV-9999"_s)).has_value());
}

TEST_F(ReturnsSalesListTest, TheStoredSaleIsFoundByItsIdInAnyCaseFromTheBoxKeys)
{
    SaleLocalRecords records(*machine->local);
    records.saveSale(kShop, saleAt(u"inv-Ab12"_s, iraq(today, QTime(9, 0))));
    records.saveSale(u"shop2"_s, saleAt(u"inv-zz99"_s, iraq(today, QTime(9, 0))));
    const std::optional<Sale> found = ReturnSaleSearch::localSaleByFoldedId(*machine->local, kShop, u"INV-AB12"_s);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, std::optional<QString>(u"inv-Ab12"_s));
    EXPECT_FALSE(ReturnSaleSearch::localSaleByFoldedId(*machine->local, kShop, u"INV-ZZ99"_s).has_value())
        << "another shop's sale is not found";
    // This text is the beginning of a stored id. The whole id has to match, unlike in the list's
    // filter, where a part is enough.
    EXPECT_FALSE(ReturnSaleSearch::localSaleByFoldedId(*machine->local, kShop, u"INV-AB1"_s).has_value());
}

} // namespace
} // namespace norvale::test
