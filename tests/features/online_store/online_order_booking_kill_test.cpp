// An acceptance whose process is killed between its move and its stock's commit, or between that
// commit and the queue's upload: reopened and online, the stock is taken once and the order's
// flag set once, on the device and in the cloud.

#include "features/online_store/order_booking_machine.h"

#include "support/test_support.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

struct KillPoint {
    const char *stage;
    const char *report;
    // Whether the killed run left its booking noted (its commit never came).
    bool noted;
};

class OnlineOrdersRepositoryKillTest : public ::testing::TestWithParam<KillPoint> {};

TEST_P(OnlineOrdersRepositoryKillTest, AnAcceptanceKilledMidwayTakesItsStockOnceWhenReopened)
{
    const KillPoint point = GetParam();
    TempDir storeDir;
    TempDir cloudDir;
    QProcess child;
    child.start(QString::fromUtf8(NORVALE_ORDER_BOOKING_WRITER),
                {storeDir.path(), cloudDir.path(), QString::fromUtf8(point.stage)});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    while (!said.contains('\n') && child.waitForReadyRead(90000))
        said += child.readAllStandardOutput();
    ASSERT_EQ(said.trimmed(), QByteArray(point.report)) << child.readAllStandardError().toStdString();
    child.kill();  // SIGKILL
    child.waitForFinished();

    FakeClock clock;
    OrderBookingMachine machine(storeDir.path(), cloudDir.path(), clock);
    const QString shop = OrderBookingMachine::kShop;
    const QString order = OrderBookingMachine::kOrder;
    EXPECT_EQ(machine.till.local->getPendingOrderBookings().size(), point.noted ? 1 : 0);
    EXPECT_EQ(InventoryLocalRecords(*machine.till.local).getAllInventoryMovements(shop).isEmpty(), point.noted);

    machine.till.setOnline(true);
    machine.start();
    ASSERT_TRUE(machine.till.runUntil([&] {
        return machine.till.local->getPendingOrderBookings().isEmpty() && machine.till.queue->size() == 0;
    }));
    // Pressed again with the same press, and opened again: nothing more.
    EXPECT_TRUE(norvale::waitFor(machine.orders->updateOrderStatus(shop, order, OrderStatus::accepted, std::nullopt,
                                                                   shop, u"press-1"_s))
                    .done);
    EXPECT_EQ(norvale::waitFor(machine.orders->finishNotedBookings(shop, order)), 0);
    ASSERT_TRUE(machine.till.runUntil([&] { return machine.till.queue->size() == 0; }));

    EXPECT_EQ(ProductLocalRecords(*machine.till.local).getProduct(shop, u"A"_s)->stock, 52);
    EXPECT_EQ(ProductLocalRecords(*machine.till.local).getProduct(shop, u"B"_s)->stock, 7);
    const auto cloudDoc = [&](const QStringList &segments) {
        return *norvale::waitFor(machine.till.database.get(CloudPath::fromSegments(segments))).data();
    };
    EXPECT_EQ(cloudDoc({u"shops"_s, shop, u"products"_s, u"A"_s}).value(u"stock"_s).toLongLong(), 52);
    EXPECT_EQ(cloudDoc({u"shops"_s, shop, u"products"_s, u"B"_s}).value(u"stock"_s).toLongLong(), 7);
    int saleMovements = 0;
    for (const InventoryMovement &m : InventoryLocalRecords(*machine.till.local).getAllInventoryMovements(shop)) {
        EXPECT_EQ(m.relatedSaleId, std::optional<QString>(order));
        saleMovements += m.type == InventoryMovementType::sale ? 1 : 0;
    }
    EXPECT_EQ(saleMovements, 2) << "one per line";
    const QVariantMap cloudOrder = cloudDoc({u"shops"_s, shop, u"online_orders"_s, order});
    EXPECT_EQ(cloudOrder.value(u"status"_s).toString(), u"accepted"_s);
    EXPECT_EQ(cloudOrder.value(u"stockTaken"_s), QVariant(true));
    // A: 30 x 500 + 10 x 600 from its layers and 8 pieces at its cost price of 700; B: 3 x 1500.
    EXPECT_DOUBLE_EQ(cloudOrder.value(u"costInPrimaryCurrency"_s).toDouble(), 15000 + 6000 + 8 * 700 + 4500);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, OnlineOrdersRepositoryKillTest,
                         ::testing::Values(KillPoint{"after-move", "moved", true},
                                           KillPoint{"after-commit", "committed", false}),
                         [](const ::testing::TestParamInfo<KillPoint> &p) {
                             return std::string(p.param.noted ? "BetweenTheMoveAndTheCommit"
                                                              : "BetweenTheCommitAndTheUpload");
                         });

} // namespace
} // namespace norvale::test
