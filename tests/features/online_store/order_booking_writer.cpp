// The child of the booking kill test: it accepts the seeded order with its queue held back, and
// stops where it is told so the test can kill it there: "after-move" once the move's transaction
// is applied in the cloud (its answer not back, the stock not committed), "after-commit" once the
// acceptance has returned (its stock committed on the device, not uploaded).

#include "features/online_store/order_booking_machine.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

[[noreturn]] void reportAndWait(const char *what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: order_booking_writer STORE_DIR CLOUD_DIR after-move|after-commit\n");
        return 2;
    }
    const QString stage = QString::fromLocal8Bit(argv[3]);
    FakeClock clock;
    test::OrderBookingMachine machine(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), clock);
    machine.seed();
    // The cloud answers the move; the queue does not send: what is booked stays on the device.
    machine.till.connectivity.setOnline(false);
    if (stage == u"after-move"_s)
        machine.watch.afterCommit = [] { reportAndWait("moved"); };
    OnlineOrdersRepository &orders = machine.start();
    const OrderMoveOutcome outcome = norvale::waitFor(orders.updateOrderStatus(
        test::OrderBookingMachine::kShop, test::OrderBookingMachine::kOrder, OrderStatus::accepted, std::nullopt,
        test::OrderBookingMachine::kShop, u"press-1"_s));
    if (!outcome.done) {
        std::fprintf(stderr, "not accepted: %s\n", outcome.reason.toUtf8().constData());
        return 3;
    }
    reportAndWait("committed");
}
