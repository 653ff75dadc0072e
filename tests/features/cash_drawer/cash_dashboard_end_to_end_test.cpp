// Two tills of one shop on the embedded backend: a sale payment the second till records into the
// open session reaches the first till's dashboard once the session's journal merges it.

#include "features/cash_drawer/cash_dashboard_fixture.h"

#include "core/sync/sync_components.h"
#include "features/cash_drawer/application/cash_analytics_period.h"

namespace norvale::test {
namespace {

class CashDashboardEndToEndTest : public CashDashboardFixture {
protected:
    void syncAll(ShopMachine &m)
    {
        auto sync = m.container->read(syncServiceProvider);
        sync->setSignedInShop(shopId);
        (void)norvale::waitFor(sync->syncNow());
    }
};

TEST_F(CashDashboardEndToEndTest, ASalePaymentOfASecondTillShowsOnTheSalesCardInSessionMode)
{
    container().read(cashAnalyticsPeriodProvider)->setPeriod(CashAnalyticsPeriod::session);
    const CashDrawerSession session = openSession(25000);
    record(session, CashMovementType::salePayment, 5000, clock.now(), u"بيع"_s, u"sale-a"_s);
    syncAll(machine);
    CashManagementDashboardScreen *screen = showScreen(ownerAccess());
    const auto sales = [&] {
        return screen->summaryTab() ? valueOf(screen->summaryTab()->card(u"salesCard"_s), u"إجمالي المبيعات"_s) : QString();
    };
    ASSERT_TRUE(waitFor([&] { return sales() == u"5,000 د.ع"_s; })) << qPrintable(sales());

    // The second till signs in as the same owner and records into the session the cloud holds open.
    ShopMachine second{cloud, clock};
    second.container->overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
        return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
    });
    (void)norvale::waitFor(second.client->auth().signInWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s));
    CashDrawerRepository &secondCash = *second.container->read(cashDrawerRepositoryProvider);
    const std::optional<CashDrawerSession> shared = norvale::waitFor(secondCash.getCurrentOpenSession(shopId));
    ASSERT_TRUE(shared.has_value());
    ASSERT_EQ(shared->id, session.id) << "the same session, from the cloud";
    CashMovement::Args args;
    args.shopId = shopId;
    args.sessionId = *session.id;
    args.employeeId = ownerUid;
    args.type = CashMovementType::salePayment;
    args.amountIqd = 7000;
    args.reason = u"بيع من الجهاز الثاني"_s;
    args.relatedDocumentId = u"sale-b"_s;
    args.createdAt = clock.now().addSeconds(5);
    secondCash.recordCashMovement(CashMovement::create(args, clock), *session.id, shopId);
    syncAll(second);

    ASSERT_TRUE(waitFor([&] { return sales() == u"12,000 د.ع"_s; })) << qPrintable(sales());
    EXPECT_EQ(valueOf(screen->summaryTab()->card(u"salesCard"_s), u"عدد المعاملات"_s), u"2"_s);
}

} // namespace
} // namespace norvale::test
