// The online store's buyers over the embedded backend: their order, their fields as the client
// views read them, and a refused read that keeps its code.

#include "features/online_store/data/buyer_profile_repository.h"

#include "core/base/app_error.h"
#include "core/data/repo_test_fixture.h"
#include "support/drive.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// Seeds buyer and client records under one shop through cloud.trusted(), then reads or links them
// through a repository built on a Machine's database, so each repository call runs as that
// machine's account. One id serves as shop id, as the shop's ownerId and as the owner's account,
// which is why that machine may read while the one opened as "stranger" is refused. The
// repository's calls return tasks, which drive() runs to their result on the machine's own clock.
const QString kShop = QStringLiteral("owner1");

class BuyerProfileRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop record names its owner before a test body starts, so a Machine opened with
        // kShop is the owner's and one opened with another id is not.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
    }
    // Stores a buyer last updated the given number of seconds before the fixture clock's now, so a
    // larger number means an older record. The write is waited for, so the record is in place on
    // return.
    void putBuyer(const QString &uid, const QVariantMap &fields, int secondsAgo)
    {
        // insert() replaces an existing key, so an updatedAt passed in the fields gives way to the
        // computed one.
        QVariantMap map = fields;
        map.insert(u"updatedAt"_s, QVariant::fromValue(clock.now().addSeconds(-secondsAgo)));
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"buyers"_s, uid}), map));
    }

    // Declared before the cloud, which is built on it: members are constructed in the order of
    // their declaration.
    FakeClock clock{Timestamp::fromMillis(1'773'000'000'000)};
    SharedCloud cloud{clock};
};

TEST_F(BuyerProfileRepositoryTest, BuyersComeMostRecentlyUpdatedFirstWithTheirFields)
{
    // Put first and stamped 290 seconds older than the other, so the order of writing would give
    // the opposite of what is expected.
    putBuyer(u"b-old"_s, {{u"name"_s, u"زينب"_s}, {u"phone"_s, u"+964 770 123 4567"_s},
                          {u"defaultAddress"_s, u"المنصور"_s}, {u"linkedClientId"_s, u"c1"_s}}, 300);
    putBuyer(u"b-new"_s, {{u"phone"_s, 7701234567LL}, {u"name"_s, u"علي"_s}}, 10);
    Machine owner(cloud, kShop);
    BuyerProfileRepository repository(owner.database);

    const QList<BuyerProfile> buyers = drive(repository.getAllBuyers(kShop), owner.clock);
    // Fatal, because buyers[1] would be out of range in a shorter list.
    ASSERT_EQ(buyers.size(), 2);
    EXPECT_EQ(buyers[0].uid, u"b-new"_s);
    EXPECT_EQ(buyers[0].name, u"علي"_s);
    // A phone stored as a number is not text and reads as none.
    EXPECT_EQ(buyers[0].phone, QString());
    // QString() also equals an empty string, so this asks for no text, whether null or empty. A
    // missing link is told apart as nullopt.
    EXPECT_EQ(buyers[0].defaultAddress, QString());
    EXPECT_EQ(buyers[0].linkedClientId, std::nullopt);
    EXPECT_EQ(buyers[1].uid, u"b-old"_s);
    EXPECT_EQ(buyers[1].phone, u"+964 770 123 4567"_s);
    EXPECT_EQ(buyers[1].defaultAddress, u"المنصور"_s);
    EXPECT_EQ(buyers[1].linkedClientId, u"c1"_s);
}

TEST_F(BuyerProfileRepositoryTest, AnAccountOutsideTheShopIsRefusedWithPermissionDenied)
{
    putBuyer(u"b1"_s, {{u"name"_s, u"زينب"_s}}, 10);
    Machine stranger(cloud, u"stranger"_s);
    BuyerProfileRepository repository(stranger.database);
    // Stays empty if nothing is thrown, so a read that succeeds fails the comparison at the end.
    QString code;
    try {
        drive(repository.getAllBuyers(kShop), stranger.clock);
    } catch (const AppError &e) {
        code = e.code();
    }
    EXPECT_EQ(code, u"permission-denied"_s);
}

TEST_F(BuyerProfileRepositoryTest, AClientIsFoundByTheFirstPhoneThenTheSecondInCanonicalForm)
{
    const auto putClient = [&](const QString &id, QVariantMap fields) {
        fields.insert(u"shopId"_s, kShop);
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"clients"_s, id}), fields));
    };
    putClient(u"c-first"_s, {{u"name"_s, u"سارة"_s}, {u"phone1"_s, u"7701234567"_s}});
    // Its first phone matches none of the cases, so this client can be found by phone2 alone.
    putClient(u"c-second"_s, {{u"name"_s, u"علي"_s}, {u"phone1"_s, u"7800000000"_s}, {u"phone2"_s, u"7709999999"_s}});
    putClient(u"c-foreign"_s, {{u"name"_s, u"جون"_s}, {u"phone1"_s, u"441234567890"_s}});
    Machine owner(cloud, kShop);
    BuyerProfileRepository repository(owner.database);
    // The first four are one number: without spaces, plus, 00, 964 or the leading 0 each comes to
    // 7701234567, the Arabic-Indic digits included. The British number keeps its 44. The last two
    // must find nobody, one being held by no client and the other being blank.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {u"0770 123 4567"_s, u"c-first"_s},
        {u"+9647701234567"_s, u"c-first"_s},
        {u"009647701234567"_s, u"c-first"_s},
        {u"٠٧٧٠١٢٣٤٥٦٧"_s, u"c-first"_s},
        {u"07709999999"_s, u"c-second"_s},
        {u"+44 1234-567890"_s, u"c-foreign"_s},
        {u"0790 000 0000"_s, std::nullopt},
        {u"   "_s, std::nullopt},
    };
    for (const auto &[phone, expected] : cases) {
        const std::optional<Client> found = drive(repository.findClientByPhone(kShop, phone), owner.clock);
        // The client's id is itself optional, so both arms give one optional that can be compared
        // with the expected id.
        EXPECT_EQ(found ? found->id : std::nullopt, expected) << phone.toStdString();
    }
}

TEST_F(BuyerProfileRepositoryTest, AFailedLookupIsAFailureNotNobody)
{
    Machine stranger(cloud, u"stranger"_s);
    BuyerProfileRepository repository(stranger.database);
    // The link service makes a client when a lookup finds nobody, so a refused read answered with
    // nullopt would pass for an unknown phone.
    EXPECT_THROW(drive(repository.findClientByPhone(kShop, u"07701234567"_s), stranger.clock), std::exception);
}

TEST_F(BuyerProfileRepositoryTest, LinkingABuyerMergesTheClientsIdTypeAndDebtIntoItsProfile)
{
    putBuyer(u"b1"_s, {{u"name"_s, u"زينب"_s}, {u"phone"_s, u"07701234567"_s}}, 10);
    Machine owner(cloud, kShop);
    BuyerProfileRepository repository(owner.database);
    EXPECT_EQ(drive(repository.getProfile(kShop, u"nobody"_s), owner.clock), std::nullopt);
    const std::optional<BuyerProfile> profile = drive(repository.getProfile(kShop, u"b1"_s), owner.clock);
    ASSERT_TRUE(profile.has_value());
    // Built in memory and not stored in the cloud, so the id, type and debt checked below come
    // from the object handed to linkBuyerToClient().
    Client client(kShop, u"مريم"_s, clock);
    client.id = u"c7"_s;
    client.clientType = ClientType::vip;
    client.debtInPrimaryCurrency = 12500;
    const BuyerProfile linked = drive(repository.linkBuyerToClient(kShop, *profile, client), owner.clock);
    EXPECT_EQ(linked.linkedClientId, std::optional<QString>(u"c7"_s));
    // Read back from the cloud, since the returned profile alone would not show that the link was
    // stored.
    const QVariantMap stored =
        *norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, kShop, u"buyers"_s, u"b1"_s}))).data();
    EXPECT_EQ(stored.value(u"linkedClientId"_s).toString(), u"c7"_s);
    EXPECT_EQ(stored.value(u"linkedClientType"_s).toString(), u"vip"_s);
    EXPECT_EQ(stored.value(u"linkedClientDebt"_s).toDouble(), 12500);
    EXPECT_EQ(stored.value(u"name"_s).toString(), u"زينب"_s) << "merged, the profile's own fields kept";
}

} // namespace
} // namespace norvale::test
