/*
 * Checks how the discount repository joins a till's local box with the shop's cloud settings, for
 * the list stream and for promo code lookups. A test writes cloud documents with putCloud, builds
 * a Machine as one till with its own local records, then listens to the stream or drives a lookup
 * on that machine's clock. The stream gives the local list first and the fetched one after it.
 * Lookups leave what they fetched in the box, which is what answers once the machine goes offline.
 */
#include "core/data/repo_test_fixture.h"

#include "core/base/app_error.h"
#include "features/discounts/data/discount_repository.h"
#include "support/drive.h"
#include "features/discounts/data/discount_local_records.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

class DiscountRepositoryTest : public ::testing::Test {
protected:
    static inline const QString kShop = QStringLiteral("owner1");

    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), QVariantMap{{u"ownerId"_s, kShop}}));
    }

    // Fills in the same type, value and cart level each time, so id, creation time and code are
    // what tells two discounts apart; createdAt decides their place in the stream.
    static Discount discount(const QString &id, qint64 createdSeconds, std::optional<QString> code = std::nullopt)
    {
        Discount d;
        d.id = id;
        d.label = u"خصم "_s + id;
        d.type = DiscountType::percentage;
        d.value = 10;
        d.promoCode = std::move(code);
        d.isCartLevel = true;
        d.createdAt = Timestamp(createdSeconds, 0);
        d.shopId = kShop;
        return d;
    }

    // The settings document of a discount: its JSON form tagged as a discount.
    void putCloud(const QString &documentId, const Discount &d, bool tagged = true)
    {
        QVariantMap fields = d.toJson();
        if (tagged)
            fields.insert(u"_entityType"_s, u"discount"_s);
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"settings"_s, documentId}), fields));
    }

    std::unique_ptr<DiscountRepository> repositoryOf(Machine &machine)
    {
        // The repository receives addresses of the machine's auth, clock and connectivity, so the
        // machine has to outlive it; the tests declare the machine first, which destroys it last.
        return std::make_unique<DiscountRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                    RepositoryEnvironment{&machine.clock, &machine.connectivity});
    }

    static QStringList idsOf(const QList<Discount> &discounts)
    {
        QStringList ids;
        for (const Discount &d : discounts)
            ids.append(d.id);
        return ids;
    }

    FakeClock clock;
    SharedCloud cloud{clock};
};

TEST_F(DiscountRepositoryTest, AShopWithoutDiscountsGivesTheEmptyLocalListAndThenTheEmptyFetch)
{
    Machine machine(cloud, kShop);
    auto repository = repositoryOf(machine);
    auto stream = repository->getDiscountsStream(kShop);
    QObject view;
    QList<QList<Discount>> seen;
    // The subscription is declared after the list its callback appends to, so it goes first at the
    // end of the test and cannot write into a destroyed list.
    DeltaSubscription sub = stream->listen(&view, [&](const QList<Discount> &list) { seen.append(list); });
    ASSERT_TRUE(machine.runUntil([&] { return seen.size() >= 2; }, std::chrono::seconds(10)));
    // The condition is false throughout, so this runs for the full two seconds and gives a surplus
    // emission time to appear; without it the count of two could pass too early.
    machine.runUntil([] { return false; }, std::chrono::seconds(2));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].isEmpty());
    EXPECT_TRUE(seen[1].isEmpty());
}

TEST_F(DiscountRepositoryTest, OnlyTaggedSettingsAreListedNewestFirstUnderTheirDocumentIds)
{
    putCloud(u"d-old"_s, discount(u"d-old"_s, 1'700'000'000));
    putCloud(u"d-new"_s, discount(u"d-new"_s, 1'700'900'000));
    // The stored "id" differs from the document's: the document's id wins, here and in the box key.
    putCloud(u"d-mid"_s, discount(u"something-else"_s, 1'700'500'000));
    // Settings documents of other kinds, one of them with every discount field.
    putCloud(u"loyalty_program"_s, discount(u"loyalty_program"_s, 1'700'950'000), false);
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"settings"_s, u"store_theme"_s}),
                                         {{u"primaryColor"_s, u"#FF9800"_s}}));

    Machine machine(cloud, kShop);
    auto repository = repositoryOf(machine);
    auto stream = repository->getDiscountsStream(kShop);
    QObject view;
    QList<QList<Discount>> seen;
    DeltaSubscription sub = stream->listen(&view, [&](const QList<Discount> &list) { seen.append(list); });
    ASSERT_TRUE(machine.runUntil([&] { return seen.size() >= 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(seen[0].isEmpty());
    // By createdAt descending: 1'700'900'000, 1'700'500'000, 1'700'000'000. The untagged loyalty
    // document carries 1'700'950'000 and would head the list if the tag were ignored.
    EXPECT_EQ(idsOf(seen[1]), (QStringList{u"d-new"_s, u"d-mid"_s, u"d-old"_s}));

    const std::shared_ptr<Box> box = machine.local->store()->openedBox(u"discounts"_s);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->get(kShop + u"_d-mid"_s).isValid());
    EXPECT_FALSE(box->get(kShop + u"_something-else"_s).isValid());
    EXPECT_FALSE(box->get(kShop + u"_loyalty_program"_s).isValid());
    // Read straight from the box, the order differs from the stream's: d-mid, d-new, d-old follow
    // the ids and not the dates, so a caller that needs newest first has to sort.
    EXPECT_EQ(idsOf(DiscountLocalRecords(*machine.local).getAllDiscounts(kShop)), (QStringList{u"d-mid"_s, u"d-new"_s, u"d-old"_s}));
}

TEST_F(DiscountRepositoryTest, ABoxHoldingFewerThanTheCloudCountsIsFilledAgain)
{
    putCloud(u"d1"_s, discount(u"d1"_s, 1'700'000'001));
    putCloud(u"d2"_s, discount(u"d2"_s, 1'700'000'002));
    putCloud(u"d3"_s, discount(u"d3"_s, 1'700'000'003));
    Machine machine(cloud, kShop);
    // One of three cloud discounts is already held, which makes the box neither empty nor
    // complete; stopping at a non-empty box would leave d2 and d3 unseen.
    DiscountLocalRecords(*machine.local).saveDiscount(kShop, discount(u"d1"_s, 1'700'000'001));
    auto repository = repositoryOf(machine);
    auto stream = repository->getDiscountsStream(kShop);
    QObject view;
    QList<QList<Discount>> seen;
    DeltaSubscription sub = stream->listen(&view, [&](const QList<Discount> &list) { seen.append(list); });
    ASSERT_TRUE(machine.runUntil([&] { return !seen.isEmpty() && seen.last().size() == 3; }, std::chrono::seconds(10)));
    EXPECT_EQ(idsOf(seen.first()), QStringList{u"d1"_s});
    EXPECT_EQ(DiscountLocalRecords(*machine.local).getAllDiscounts(kShop).size(), 3);
}

TEST_F(DiscountRepositoryTest, AFreshTillsPromoLookupFindsTheCloudsCodeAndKeepsItForOfflineLookups)
{
    putCloud(u"d-eid"_s, discount(u"d-eid"_s, 1'700'000'000, u"EID25"_s));
    putCloud(u"d-other"_s, discount(u"d-other"_s, 1'700'000'100, u"WELCOME"_s));
    Machine machine(cloud, kShop);
    auto repository = repositoryOf(machine);

    // The box holds none of the shop's discounts (the stream's first value would be empty).
    ASSERT_TRUE(DiscountLocalRecords(*machine.local).getAllDiscounts(kShop).isEmpty());
    // Spaces around the code and its case are ignored: " eid25 " finds EID25. The match covers the
    // whole code, so EID below finds nothing.
    const std::optional<Discount> found = drive(repository->findByPromoCode(kShop, u" eid25 "_s), machine.clock);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, u"d-eid"_s);
    EXPECT_FALSE(drive(repository->findByPromoCode(kShop, u"EID"_s), machine.clock).has_value());

    // Kept here: offline, the next lookup answers from the box.
    machine.setOnline(false);
    // WELCOME was not looked up while online, so finding it shows that the earlier lookups kept
    // the shop's list and not just their own hit.
    const std::optional<Discount> offline = drive(repository->findByPromoCode(kShop, u"welcome"_s), machine.clock);
    ASSERT_TRUE(offline.has_value());
    EXPECT_EQ(offline->id, u"d-other"_s);
}

// The checkout's lookup follows the shop's discounts as they change elsewhere: a code switched
// off stops giving its discount, a code added is taken, on a till that held the list already.
TEST_F(DiscountRepositoryTest, ThePromoLookupFollowsCodesSwitchedOffAndAddedElsewhere)
{
    putCloud(u"d-eid"_s, discount(u"d-eid"_s, 1'700'000'000, u"EID25"_s));
    Machine machine(cloud, kShop);
    auto repository = repositoryOf(machine);
    const auto lookUp = [&](const QString &code) {
        return drive(repository->findByPromoCode(kShop, code, 10'000), machine.clock);
    };
    ASSERT_TRUE(lookUp(u"EID25"_s).has_value());
    ASSERT_EQ(DiscountLocalRecords(*machine.local).getAllDiscounts(kShop).size(), 1);

    // The code stays in the cloud with its flag off, so the refusal has to come from the flag and
    // not from a missing document.
    Discount off = discount(u"d-eid"_s, 1'700'000'000, u"EID25"_s);
    off.isActive = false;
    putCloud(u"d-eid"_s, off);
    putCloud(u"d-new"_s, discount(u"d-new"_s, 1'700'000'500, u"NEW10"_s));
    // Gives the two cloud writes time to reach the till before the next lookup.
    machine.runUntil([] { return false; }, std::chrono::seconds(2));
    EXPECT_FALSE(lookUp(u"EID25"_s).has_value());
    const std::optional<Discount> added = lookUp(u"new10"_s);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->id, u"d-new"_s);

    // Offline, the last list followed still answers.
    machine.setOnline(false);
    EXPECT_TRUE(lookUp(u"NEW10"_s).has_value());
    // The switched-off state was kept too; a box still holding the old EID25 would grant the
    // discount offline.
    EXPECT_FALSE(lookUp(u"EID25"_s).has_value());
}

TEST_F(DiscountRepositoryTest, AnOfflineFreshTillsLookupFailsInsteadOfRefusingTheCode)
{
    putCloud(u"d-eid"_s, discount(u"d-eid"_s, 1'700'000'000, u"EID25"_s));
    Machine machine(cloud, kShop);
    machine.setOnline(false);
    auto repository = repositoryOf(machine);
    // With an empty box and no connection the till cannot know whether the code exists. An error
    // says so, while an empty result would read as an unknown code, as it does for EID in the
    // earlier test.
    EXPECT_THROW(drive(repository->findByPromoCode(kShop, u"EID25"_s), machine.clock), AppError);
    EXPECT_TRUE(DiscountLocalRecords(*machine.local).getAllDiscounts(kShop).isEmpty());
}

} // namespace
} // namespace norvale::test
