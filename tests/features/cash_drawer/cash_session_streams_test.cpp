// The open session and a session's movements as live values that follow the current shop.

#include "features/cash_drawer/cash_till.h"

#include "features/cash_drawer/application/cash_session_streams.h"
#include "shared/features/access_sources.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// Both streams get their data through a source function. The fixture's sources pass the call on to
// the till's repository and count it in streamsMade, which shows when a stream is really
// requested.
class CashSessionStreamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<CashTill>(cloud, kShop);
        till->machine.setOnline(false);
    }

    // The returned function captures the fixture, so it must not be used after the test.
    CurrentSessionStream::StreamSource sessions()
    {
        return [this](const QString &shopId) {
            ++streamsMade;
            return till->cash.getOpenSessionStream(shopId);
        };
    }
    SessionMovementsStream::StreamSource movements()
    {
        return [this](const QString &shopId, const QString &sessionId) {
            ++streamsMade;
            return till->cash.getSessionCashMovementsStream(sessionId, shopId);
        };
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<CashTill> till;
    // Starts as loading, so a stream built on it has no shop to follow until a test sets one.
    ManualShopSource shop{ShopState::loading()};
    int streamsMade = 0;
};

// Takes one stream object through loading, a known shop, a failure and no shop at all.
TEST_F(CashSessionStreamsTest, TheCurrentSessionFollowsTheShop)
{
    CurrentSessionStream current(shop, sessions());
    QSignalSpy changed(&current, &CurrentSessionStream::changed);
    EXPECT_FALSE(current.session()) << "loading: none";
    EXPECT_FALSE(current.hasError());
    EXPECT_EQ(streamsMade, 0);

    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    // Opened after the shop became known, so the session has to arrive as an update.
    const CashDrawerSession opened = till->run(till->cash.openSession(kShop, kShop, 500));
    ASSERT_TRUE(till->machine.runUntil([&] { return current.session().has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(current.session()->id, opened.id);
    // The opening came through the stream already made, not through a second request.
    EXPECT_EQ(streamsMade, 1);

    till->cash.closeSession(*opened.id, kShop, kShop, 500);
    ASSERT_TRUE(till->machine.runUntil([&] { return !current.session(); }, std::chrono::seconds(5)));

    shop.setShopState(ShopState::failed());
    // Checked without turning the event loop: a failed shop sets the error and drops the session
    // at once.
    EXPECT_TRUE(current.hasError());
    EXPECT_FALSE(current.session());
    shop.setShopState(ShopState::none());
    // Having no shop is a normal state, so the earlier error is cleared.
    EXPECT_FALSE(current.hasError());
    EXPECT_FALSE(changed.isEmpty());
}

TEST_F(CashSessionStreamsTest, ASessionsMovementsFollowTheShopAndAnEmptyIdFollowsNothing)
{
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    const CashDrawerSession opened = till->run(till->cash.openSession(kShop, kShop, 700));

    // The shop is already known here, so the empty id alone prevents the request.
    SessionMovementsStream none(QString(), &shop, movements());
    EXPECT_TRUE(none.movements().isEmpty());
    EXPECT_EQ(streamsMade, 0) << "an empty id asks for no stream";

    SessionMovementsStream list(*opened.id, &shop, movements());
    ASSERT_TRUE(till->machine.runUntil([&] { return list.movements().size() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(list.movements().first().type, CashMovementType::initial);
    EXPECT_EQ(list.movements().first().amountIqd, 700.0);

    shop.setShopState(ShopState::loading());
    // The session is still open in the store, but its movements are not shown while the shop is
    // unknown.
    EXPECT_TRUE(list.movements().isEmpty());
    shop.setShopState(ShopState::failed());
    EXPECT_TRUE(list.hasError());
}

} // namespace
} // namespace norvale::test
