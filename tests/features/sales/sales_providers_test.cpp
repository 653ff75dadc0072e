// The current shop's live sales list and its search, over a sales repository on the embedded
// backend.

#include "features/sales/application/sales_providers.h"

#include "core/base/app_error.h"
#include "core/data/repo_test_fixture.h"
#include "shared/features/access_sources.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The same id serves as the shop's id and, in SetUp, as the ownerId of both shops, so one account
// owns "owner1" and "shop2" and the tests can switch between them.
const QString kShop = u"owner1"_s;

// The minute is the only part of createdAt that varies, so sales built with different minutes have
// distinct times on one day. A null clientId makes a sale without a client.
Sale saleOf(const QString &shopId, const QString &id, const std::optional<QString> &clientId, int minute)
{
    Sale sale;
    sale.id = id;
    sale.shopId = shopId;
    sale.employeeId = u"emp1"_s;
    sale.clientId = clientId;
    sale.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2025, 3, 20), QTime(9, minute), Qt::UTC));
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

// For checks on which sales are present, whatever order the stream lists them in.
QStringList sortedIds(const QList<Sale> &sales)
{
    QStringList ids = idsOf(sales);
    ids.sort();
    return ids;
}

// An offline till of "owner1" (its own shop) with the shop's list and the search over it.
class ShopSalesListTest : public ::testing::Test {
protected:
    // The shop documents go into the cloud before the machine is built and set offline. The sales
    // are then written straight into the local records, without going through the repository.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, u"shop2"_s}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        machine->setOnline(false);
        repository = std::make_shared<SalesRepository>(machine->database, *machine->local, *machine->sync,
                                                       &machine->auth,
                                                       RepositoryEnvironment{&clock, &machine->connectivity});
        // The ids are chosen for the search test: "ab" occurs in the sale id INV-AB12 and, in
        // mixed case, in the client id "client-xaBy" of INV-0001. OTHER-1 belongs to the second
        // shop and must not appear in the first one's list.
        SaleLocalRecords(*machine->local).saveSale(kShop, saleOf(kShop, u"INV-AB12"_s, std::nullopt, 1));
        SaleLocalRecords(*machine->local).saveSale(kShop, saleOf(kShop, u"INV-0001"_s, u"client-xaBy"_s, 2));
        SaleLocalRecords(*machine->local).saveSale(kShop, saleOf(kShop, u"INV-0002"_s, u"client-77"_s, 3));
        SaleLocalRecords(*machine->local).saveSale(u"shop2"_s, saleOf(u"shop2"_s, u"OTHER-1"_s, std::nullopt, 4));
    }

    // The list gets a raw pointer to the fixture's shop source and a callback that captures the
    // fixture, so it must not outlive the test body.
    std::shared_ptr<ShopSalesList> makeBase()
    {
        return std::make_shared<ShopSalesList>(
            &shop, [this](const QString &shopId) { return repository->getSalesStream(shopId); });
    }

    // The condition is never true, so the event loop runs for the whole second and pending stream
    // updates get delivered.
    void settle() { machine->runUntil([] { return false; }, std::chrono::seconds(1)); }

    // Order matters here: the cloud is built on the clock, and the repository refers to the
    // machine. Members are destroyed in reverse, so the repository's own reference goes before the
    // machine it points into.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::shared_ptr<SalesRepository> repository;
    ManualShopSource shop{ShopState::loading()};
};

TEST_F(ShopSalesListTest, FollowsTheCurrentShopAndIsEmptyWithoutOne)
{
    const std::shared_ptr<ShopSalesList> base = makeBase();
    settle();
    // A shop that is still loading gives a loaded, empty list, not a loading one.
    EXPECT_EQ(base->state().status, LoadStatus::loaded);
    EXPECT_TRUE(base->state().sales.isEmpty()) << "a shop still loading lists no sales";

    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    settle();
    EXPECT_EQ(base->state().status, LoadStatus::loaded);
    EXPECT_EQ(sortedIds(base->state().sales), (QStringList{u"INV-0001"_s, u"INV-0002"_s, u"INV-AB12"_s}));

    // Saved after the list has subscribed and with no change of shop, so the sale can only arrive
    // through the live stream.
    SaleLocalRecords(*machine->local).saveSale(kShop, saleOf(kShop, u"INV-0003"_s, std::nullopt, 5));
    settle();
    EXPECT_TRUE(sortedIds(base->state().sales).contains(u"INV-0003"_s));

    // The exact match with one id shows that a new shop replaces the old list instead of adding to
    // it.
    shop.setShopState(ShopState::of(ShopAccess{u"shop2"_s, kShop, {}}));
    settle();
    EXPECT_EQ(idsOf(base->state().sales), QStringList{u"OTHER-1"_s});

    // The failed state comes straight after a list with one sale, so it must clear that sale. The
    // shop's failure isn't passed on as a failed list.
    for (const ShopState &state : {ShopState::failed(), ShopState::none()}) {
        shop.setShopState(state);
        settle();
        EXPECT_EQ(base->state().status, LoadStatus::loaded);
        EXPECT_TRUE(base->state().sales.isEmpty());
    }
}

TEST_F(ShopSalesListTest, SearchNarrowsBySaleOrClientIdInAnyCaseAndPassesAnEmptyTextThrough)
{
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    const std::shared_ptr<ShopSalesList> base = makeBase();
    const auto query = std::make_shared<SalesSearchQuery>();
    FilteredSales filtered(base, query);
    settle();
    struct Row {
        QString text;
        QStringList kept;
    };
    // The kept ids are written in sorted order because they are compared with sortedIds. "  AB "
    // matches only once its blanks are trimmed, and a text of blanks alone trims to nothing and
    // keeps all three sales.
    const Row rows[] = {
        {u"  AB "_s, {u"INV-0001"_s, u"INV-AB12"_s}},  // a sale id and a client id, either case
        {u"client"_s, {u"INV-0001"_s, u"INV-0002"_s}}, // a sale without a client is not matched
        {u"77"_s, {u"INV-0002"_s}},
        {u"nothing"_s, {}},
        {u"   "_s, {u"INV-0001"_s, u"INV-0002"_s, u"INV-AB12"_s}},
        {u""_s, {u"INV-0001"_s, u"INV-0002"_s, u"INV-AB12"_s}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        // There is no settle() after this, so the new text must already count when the state is
        // read.
        query->setText(row.text);
        EXPECT_EQ(filtered.state().status, LoadStatus::loaded);
        EXPECT_EQ(sortedIds(filtered.state().sales), row.kept);
    }
    // Narrowing keeps the base list's order.
    query->setText(u"inv"_s);
    // All three sale ids contain "INV", so nothing is filtered out and the two unsorted lists must
    // agree position by position.
    EXPECT_EQ(idsOf(filtered.state().sales), idsOf(base->state().sales));
}

// A sales stream the test feeds by hand.
class HandFedSales final : public DeltaChannel<QList<Sale>> {
public:
    // The using declarations below put both deliver functions in the public section, so the test
    // body can call them.
    HandFedSales() : DeltaChannel<QList<Sale>>(false) {}
    using DeltaChannel<QList<Sale>>::deliver;
    using DeltaChannel<QList<Sale>>::deliverError;
};

// The search narrows only a list it has: loading and a failure reach the screen as they are.
TEST_F(ShopSalesListTest, SearchPassesLoadingAndFailureThroughAndNarrowsWhatArrives)
{
    // The callback returns this same stream for whatever shop id it is given, while the test keeps
    // a handle to push lists and errors into it.
    const auto fed = std::make_shared<HandFedSales>();
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    const auto base = std::make_shared<ShopSalesList>(
        &shop, [fed](const QString &) { return std::shared_ptr<SalesRepository::SalesStream>(fed); });
    const auto query = std::make_shared<SalesSearchQuery>();
    // Set before any sale has arrived, so the text must also apply to a list delivered later.
    query->setText(u"ab"_s);
    FilteredSales filtered(base, query);
    EXPECT_EQ(filtered.state().status, LoadStatus::loading);

    fed->deliver({saleOf(kShop, u"x-ab"_s, std::nullopt, 1), saleOf(kShop, u"x-cd"_s, std::nullopt, 2)});
    EXPECT_EQ(filtered.state().status, LoadStatus::loaded);
    EXPECT_EQ(idsOf(filtered.state().sales), QStringList{u"x-ab"_s});

    // The error follows a loaded list: its message becomes the state's error, and the sale kept
    // until then must be gone.
    fed->deliverError(std::make_exception_ptr(AppError(u"the box can't be read"_s)));
    EXPECT_EQ(filtered.state().status, LoadStatus::failed);
    EXPECT_EQ(filtered.state().error, u"the box can't be read"_s);
    EXPECT_TRUE(filtered.state().sales.isEmpty());
}

} // namespace
} // namespace norvale::test
