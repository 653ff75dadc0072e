// The online store's buyers over the embedded backend: their order, their fields as the client
// views read them, and a refused read that keeps its code.

#include "features/online_store/data/buyer_profile_repository.h"

#include "core/base/app_error.h"
#include "core/data/repo_test_fixture.h"
#include "support/drive.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

const QString kShop = QStringLiteral("owner1");

class BuyerProfileRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
    }
    void putBuyer(const QString &uid, const QVariantMap &fields, int secondsAgo)
    {
        QVariantMap map = fields;
        map.insert(u"updatedAt"_s, QVariant::fromValue(clock.now().addSeconds(-secondsAgo)));
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"buyers"_s, uid}), map));
    }

    FakeClock clock{Timestamp::fromMillis(1'773'000'000'000)};
    SharedCloud cloud{clock};
};

TEST_F(BuyerProfileRepositoryTest, BuyersComeMostRecentlyUpdatedFirstWithTheirFields)
{
    putBuyer(u"b-old"_s, {{u"name"_s, u"زينب"_s}, {u"phone"_s, u"+964 770 123 4567"_s},
                          {u"defaultAddress"_s, u"المنصور"_s}, {u"linkedClientId"_s, u"c1"_s}}, 300);
    putBuyer(u"b-new"_s, {{u"phone"_s, 7701234567LL}, {u"name"_s, u"علي"_s}}, 10);
    Machine owner(cloud, kShop);
    BuyerProfileRepository repository(owner.database);

    const QList<BuyerProfile> buyers = drive(repository.getAllBuyers(kShop), owner.clock);
    ASSERT_EQ(buyers.size(), 2);
    EXPECT_EQ(buyers[0].uid, u"b-new"_s);
    EXPECT_EQ(buyers[0].name, u"علي"_s);
    // A phone stored as a number is not text and reads as none.
    EXPECT_EQ(buyers[0].phone, QString());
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
    QString code;
    try {
        drive(repository.getAllBuyers(kShop), stranger.clock);
    } catch (const AppError &e) {
        code = e.code();
    }
    EXPECT_EQ(code, u"permission-denied"_s);
}

} // namespace
} // namespace norvale::test
