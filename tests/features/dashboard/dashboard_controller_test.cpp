// The home figures over fake reads: the Iraq day whatever the machine's zone, the discounts, the
// online orders of the day they were delivered, the installment payments, and the refreshes.

#include "features/dashboard/application/dashboard_controller.h"

#include "core/base/app_error.h"
#include "core/base/async.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Shared by the record builders and by make(). readSales() compares a sale's shop with the one
// asked for, so a sale under another id would be dropped.
const QString kShop = u"shop1"_s;

// An instant of Iraq's clock on a day of May 2026.
Timestamp iraqTime(int day, int hour, int minute = 0)
{
    // Wall time taken as UTC, then moved back three hours: 02:00 on 10 May becomes 23:00 UTC on 9
    // May.
    const QDateTime wall(QDate(2026, 5, day), QTime(hour, minute), Qt::UTC);
    return Timestamp::fromMillis(wall.toMSecsSinceEpoch() - 3 * 3600 * 1000);
}

// The price is in the line's own currency, and a dollar line also gets a dinar price at 1500. A
// sale with a rate of 1450 therefore shows which rate the discount was worked out at.
CartItem line(double price, double quantity, const QString &currency, std::optional<double> percent)
{
    CartItem item;
    item.productId = u"p"_s;
    item.name = u"منتج"_s;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, currency == u"USD"_s ? price * 1500 : price}};
    item.pricesUsd = {{u"retail"_s, price}};
    item.selectedCurrency = currency;
    // With no percentage the line carries no discount at all, which is different from a discount
    // that works out to 0.
    if (percent) {
        Discount d;
        d.id = u"d"_s;
        d.label = u"خصم"_s;
        d.value = *percent;
        d.shopId = kShop;
        item.appliedDiscount = d;
    }
    return item;
}

// The total is taken as given and is not worked out from the items. A case that checks discounts
// has to keep them consistent itself: 3000 less 300 on the line and 500 off the cart is 2200.
Sale sale(const QString &id, Timestamp at, double total, QList<CartItem> items = {},
          std::optional<double> cart = std::nullopt, std::optional<double> rate = std::nullopt)
{
    Sale s;
    s.id = id;
    s.shopId = kShop;
    s.createdAt = at;
    s.totalInPrimaryCurrency = total;
    s.items = std::move(items);
    s.cartLevelDiscountInPrimaryCurrency = cart;
    if (rate)
        s.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *rate}};
    return s;
}

// The status follows from whether a delivery time is given, so a test can't build a delivered
// order without its time.
OnlineOrder order(const QString &id, Timestamp created, std::optional<Timestamp> delivered, double total)
{
    OnlineOrder o;
    o.id = id;
    o.shopId = kShop;
    o.status = delivered ? OrderStatus::delivered : OrderStatus::pending;
    o.total = total;
    o.createdAt = created;
    o.deliveredAt = delivered;
    return o;
}

// The id comes from the amount, so payments in one test should differ in amount if they must
// differ in id.
InstallmentPayment payment(double amount, Timestamp at)
{
    InstallmentPayment p;
    p.id = u"pay"_s + QString::number(amount);
    p.amount = amount;
    p.paymentDate = at;
    return p;
}

// The shop's records as the repositories would answer them, with failures and delays to order.
struct FakeShopData {
    // The default moment is noon on 10 May in Iraq, so "today" in these tests is 10 May unless a
    // test moves the clock.
    FakeClock clock{iraqTime(10, 12)};
    QList<Sale> sales;
    QList<OnlineOrder> orders;
    QList<InstallmentPayment> payments;
    bool failSales = false;
    bool failPayments = false;
    bool failOrders = false;
    // Delays of the next sales reads, in order; none: at once.
    QList<std::chrono::milliseconds> salesDelays;
    // Counts the reads started, including those that fail. Tests use it to show that no read took
    // place.
    int salesReads = 0;
};

QCoro::Task<QList<Sale>> readSales(FakeShopData *data, QString shopId, QDateTime start, QDateTime end)
{
    ++data->salesReads;
    // What the store held when asked: a later change belongs to a later read.
    QList<Sale> held = data->sales;
    // Copied together with the sales, before any wait, so a flag changed during the delay does not
    // alter a read already under way.
    const bool fail = data->failSales;
    // Each delay is used up by one read. Once the list is empty, reads answer without suspending.
    const std::chrono::milliseconds delay = data->salesDelays.isEmpty() ? std::chrono::milliseconds(0)
                                                                        : data->salesDelays.takeFirst();
    if (delay.count() > 0)
        co_await data->clock.sleep(delay);
    if (fail)
        throw AppError(u"the sales box can't be read"_s);
    const Timestamp from = Timestamp::fromDateTime(start);
    const Timestamp to = Timestamp::fromDateTime(end);
    QList<Sale> kept;
    for (const Sale &s : held) {
        // Both ends of the range count. The range is the one the controller asks for, so a wrong
        // day boundary there shows up as a missing or an extra sale.
        if (s.shopId == shopId && s.createdAt >= from && s.createdAt <= to)
            kept.append(s);
    }
    co_return kept;
}

QCoro::Task<QList<InstallmentPayment>> readPayments(FakeShopData *data, QString, Timestamp start, Timestamp end)
{
    // Throws from inside the task, so the controller meets the failure when it awaits the payments
    // and not when it asks for them.
    if (data->failPayments)
        throw AppError(u"payments unavailable"_s);
    QList<InstallmentPayment> kept;
    for (const InstallmentPayment &p : data->payments) {
        if (p.paymentDate >= start && p.paymentDate <= end)
            kept.append(p);
    }
    co_return kept;
}

QCoro::Task<QList<OnlineOrder>> readOrders(FakeShopData *data, QString, Timestamp start, Timestamp end)
{
    if (data->failOrders)
        throw AppError(u"orders unavailable"_s);
    QList<OnlineOrder> kept;
    for (const OnlineOrder &o : data->orders) {
        // Filters by effectiveDate() alone and not by status. It is what lets an order placed
        // yesterday and delivered today fall into today.
        if (o.effectiveDate() >= start && o.effectiveDate() <= end)
            kept.append(o);
    }
    co_return kept;
}

// Drives the controller with plain signals and a fake clock. A test changes data, announces it
// with salesChanged() or clientsChanged(), then calls drain() before it looks at the state.
class DashboardControllerTest : public ::testing::Test {
protected:
    std::unique_ptr<DashboardController> make(bool withShop = true)
    {
        // The shop is set before the controller exists, so it does not count as a change that
        // starts a refresh.
        shop.setShopState(withShop ? ShopState::of(ShopAccess{kShop, kShop, {}}) : ShopState::none());
        DashboardController::Reads reads;
        reads.sales = [this](QString id, QDateTime start, QDateTime end) {
            return readSales(&data, std::move(id), std::move(start), std::move(end));
        };
        reads.payments = [this](QString id, Timestamp start, Timestamp end) {
            return readPayments(&data, std::move(id), start, end);
        };
        reads.deliveredOrders = [this](QString id, Timestamp start, Timestamp end) {
            return readOrders(&data, std::move(id), start, end);
        };
        reads.fallbackRate = 1500;
        auto controller = std::make_unique<DashboardController>(&shop, std::move(reads), data.clock);
        // Two plain objects play the lists, and a change of name is their announcement. The sales
        // list comes with a check of whether it has loaded, read at each call; the clients come
        // with none.
        controller->listenTo(&salesList, &QObject::objectNameChanged, [this] { return salesListLoaded; });
        controller->listenTo(&clients, &QObject::objectNameChanged, {});
        // Connected before build() so that seen records the statuses from the start. The
        // controller is also the context object, so the connection ends with it.
        QObject::connect(controller.get(), &DashboardController::stateChanged, controller.get(),
                         [this, c = controller.get()] { seen.append(c->state().status); });
        controller->build();
        drain();
        return controller;
    }
    // A new value of the shop's sales list, as its stream would announce it.
    void salesChanged() { salesList.setObjectName(u"sales"_s + QString::number(++changes)); }
    // The counter makes each name new. Qt emits objectNameChanged only when the name really
    // differs, so a repeated name would announce nothing.
    void clientsChanged() { clients.setObjectName(u"clients"_s + QString::number(++changes)); }
    // Runs what is pending now and does not wait. A read asleep on the fake clock stays asleep
    // until data.clock is moved on.
    void drain() { QCoreApplication::processEvents(); }

    FakeShopData data;
    ManualShopSource shop;
    QObject salesList;
    QObject clients;
    bool salesListLoaded = true;
    int changes = 0;
    QList<LoadStatus> seen;
};

// The rows are filled by position, so the order of these fields matters. The two installment
// values default to 0 and can be left off.
struct FiguresCase {
    const char *name;
    std::function<void(FakeShopData &)> arrange;
    double totalSales;
    int transactions;
    double discounts;
    int discountedSales;
    int discountedItems;
    // A percentage of the sales before discounts, which is revenue plus discounts. With 90,000
    // taken and 10,000 given away it is 10,000 of 100,000, so 10. With no revenue it is 0 even
    // when there were discounts.
    double share;
    double installmentsTotal = 0;
    int installmentsCount = 0;
};

TEST_F(DashboardControllerTest, TodaysFiguresInTheIraqDay)
{
    const FiguresCase cases[] = {
        // 10 % of 3 x 1000 on the line and 500 off the cart: one sale, one line, 800.
        {"a discounted line and a cart discount",
         [](FakeShopData &d) { d.sales = {sale(u"a"_s, iraqTime(10, 10), 2200, {line(1000, 3, u"IQD"_s, 10)}, 500.0)}; },
         2200, 1, 800, 1, 1, 800.0 / 3000 * 100},
        {"a line whose discount works out to 0",
         [](FakeShopData &d) { d.sales = {sale(u"a"_s, iraqTime(10, 10), 0, {line(0, 2, u"IQD"_s, 10)})}; }, 0, 1, 0, 0,
         0, 0},
        {"a fully refunded sale",
         [](FakeShopData &d) {
             // The refund is taken off the revenue, 5000 - 5000 = 0, but the sale still counts as
             // one transaction.
             Sale s = sale(u"a"_s, iraqTime(10, 9), 5000, {line(5000, 1, u"IQD"_s, {})});
             s.refundedInPrimaryCurrency = 5000;
             d.sales = {s};
         },
         0, 1, 0, 0, 0, 0},
        {"an order placed today and not delivered",
         [](FakeShopData &d) { d.orders = {order(u"o"_s, iraqTime(10, 8), std::nullopt, 7000)}; }, 0, 0, 0, 0, 0, 0},
        {"an order placed yesterday and delivered today",
         [](FakeShopData &d) { d.orders = {order(u"o"_s, iraqTime(9, 20), iraqTime(10, 9), 9000)}; }, 9000, 1, 0, 0, 0,
         0},
        {"an order delivered yesterday counts yesterday",
         [](FakeShopData &d) { d.orders = {order(u"o"_s, iraqTime(9, 8), iraqTime(9, 23, 59), 9000)}; }, 0, 0, 0, 0, 0,
         0},
        {"no revenue gives no share",
         [](FakeShopData &d) { d.sales = {sale(u"a"_s, iraqTime(10, 10), 0, {line(1000, 1, u"IQD"_s, 10)})}; }, 0, 1, 100,
         1, 1, 0},
        {"revenue 90,000 with discounts 10,000",
         [](FakeShopData &d) { d.sales = {sale(u"a"_s, iraqTime(10, 10), 90000, {line(100000, 1, u"IQD"_s, {})}, 10000.0)}; },
         90000, 1, 10000, 1, 0, 10},
        // 10 % of 2 x 10 dollars is 2 dollars: 2900 dinars at the sale's own rate, never 2.
        {"a dollar line at its sale's rate",
         [](FakeShopData &d) { d.sales = {sale(u"a"_s, iraqTime(10, 10), 26100, {line(10, 2, u"USD"_s, 10)}, {}, 1450.0)}; },
         26100, 1, 2900, 1, 1, 2900.0 / 29000 * 100},
        {"installment payments of today",
         [](FakeShopData &d) {
             // Two payments are today's, 5000 + 2500 = 7500. The 900 was paid at 22:00 the evening
             // before and stays out.
             d.payments = {payment(5000, iraqTime(10, 9)), payment(2500, iraqTime(10, 11)), payment(900, iraqTime(9, 22))};
         },
         0, 0, 0, 0, 0, 0, 7500, 2},
        {"failing installment payments give 0 and the rest",
         [](FakeShopData &d) {
             // A payment exists but can't be read. The installments show 0 while the sales keep
             // their 4000, so this failure must not fail the whole state.
             d.payments = {payment(5000, iraqTime(10, 9))};
             d.failPayments = true;
             d.sales = {sale(u"a"_s, iraqTime(10, 10), 4000)};
         },
         4000, 1, 0, 0, 0, 0, 0, 0},
        {"failing online orders count as none",
         [](FakeShopData &d) {
             // Without the failure this delivered order would add 9000 and a second transaction.
             d.orders = {order(u"o"_s, iraqTime(10, 8), iraqTime(10, 9), 9000)};
             d.failOrders = true;
             d.sales = {sale(u"a"_s, iraqTime(10, 10), 4000)};
         },
         4000, 1, 0, 0, 0, 0},
        {"yesterday's and tomorrow's sales are not today's",
         [](FakeShopData &d) {
             // The day starts at 00:00 inclusive and runs to its end, not to the present moment:
             // the clock says noon, yet the sale at 23:59 counts. So 2000 + 4000 = 6000 from two
             // sales.
             d.sales = {sale(u"y"_s, iraqTime(9, 23, 59), 1000), sale(u"t"_s, iraqTime(10, 0, 0), 2000),
                        sale(u"n"_s, iraqTime(10, 23, 59), 4000)};
         },
         6000, 2, 0, 0, 0, 0},
    };
    for (const FiguresCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so the reads' pointer to data remains valid. It also clears failures
        // and records left by the case before.
        data = FakeShopData{};
        c.arrange(data);
        auto controller = make();
        // The status is loaded in each row, including those whose payments or orders fail.
        ASSERT_EQ(controller->state().status, LoadStatus::loaded);
        const DashboardMetrics &m = controller->state().metrics;
        EXPECT_FALSE(m.isEmpty);
        EXPECT_DOUBLE_EQ(m.totalSales, c.totalSales);
        EXPECT_EQ(m.transactionCount, c.transactions);
        EXPECT_DOUBLE_EQ(m.totalDiscountsGiven, c.discounts);
        EXPECT_EQ(m.discountedSalesCount, c.discountedSales);
        EXPECT_EQ(m.discountedItemsCount, c.discountedItems);
        EXPECT_DOUBLE_EQ(m.discountPercentageOfSales, c.share);
        EXPECT_DOUBLE_EQ(m.installmentPaymentsTotal, c.installmentsTotal);
        EXPECT_EQ(m.installmentPaymentsCount, c.installmentsCount);
    }
}

TEST_F(DashboardControllerTest, NoShopGivesTheEmptyRecord)
{
    // A sale that would count if it were read. With no shop the controller must settle on the
    // empty record without asking for any sales.
    data.sales = {sale(u"a"_s, iraqTime(10, 10), 4000)};
    auto controller = make(false);
    ASSERT_EQ(controller->state().status, LoadStatus::loaded);
    EXPECT_EQ(controller->state().metrics, DashboardMetrics::empty());
    EXPECT_TRUE(controller->state().metrics.isEmpty);
    EXPECT_EQ(data.salesReads, 0);
}

TEST_F(DashboardControllerTest, ASaleJustAfterIraqMidnightIsTodaysWhateverTheMachinesDate)
{
    // 02:00 on 10 May in Iraq is still 9 May in UTC and in Los Angeles.
    data.clock.setNow(iraqTime(10, 2));
    // In UTC both sales fall on 9 May, at 20:30 and 21:30, and so does the present moment, at
    // 23:00. A UTC day would give 4000 from two sales; the Iraq day gives 3000 from one.
    data.sales = {sale(u"late"_s, iraqTime(9, 23, 30), 1000), sale(u"early"_s, iraqTime(10, 0, 30), 3000)};
    auto controller = make();
    EXPECT_DOUBLE_EQ(controller->state().metrics.totalSales, 3000);
    EXPECT_EQ(controller->state().metrics.transactionCount, 1);
}

TEST_F(DashboardControllerTest, TheLastSevenDaysRunFromTheStartOfTheDayAWeekAgo)
{
    // With today at 10 May the span starts at 00:00 on 3 May. A sale at that very minute is kept,
    // and one a minute earlier is not.
    data.sales = {sale(u"old"_s, iraqTime(2, 23, 59), 1000), sale(u"week"_s, iraqTime(3, 0, 0), 2000),
                  sale(u"today"_s, iraqTime(10, 11), 3000)};
    auto controller = make();
    QStringList ids;
    for (const Sale &s : controller->state().metrics.last7DaysSales)
        ids.append(s.id.value_or(QString()));
    // Sorted because the order of the sales is not what is being tested.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"today"_s, u"week"_s}));
}

TEST_F(DashboardControllerTest, ANewSaleRefreshesWithoutALoadingState)
{
    data.sales = {sale(u"a"_s, iraqTime(10, 9), 4000)};
    auto controller = make();
    ASSERT_EQ(controller->state().status, LoadStatus::loaded);
    // Drops the statuses of the first load, so what follows comes from the refreshes alone.
    seen.clear();
    data.sales.append(sale(u"b"_s, iraqTime(10, 11), 6000));
    salesChanged();
    drain();
    EXPECT_DOUBLE_EQ(controller->state().metrics.totalSales, 10000);
    // Exactly one new state, and it is loaded: the old figures stay on show until the new ones
    // replace them.
    EXPECT_EQ(seen, QList<LoadStatus>{LoadStatus::loaded});
    // A change of the clients or of the shop record refreshes the same way.
    data.sales.append(sale(u"c"_s, iraqTime(10, 11), 1000));
    clientsChanged();
    drain();
    EXPECT_DOUBLE_EQ(controller->state().metrics.totalSales, 11000);
    // The same shop with another feature still counts as a change and refreshes.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {{u"loyalty"_s, true}}}));
    drain();
    EXPECT_EQ(seen, (QList<LoadStatus>{LoadStatus::loaded, LoadStatus::loaded, LoadStatus::loaded}));
}

TEST_F(DashboardControllerTest, AListStillLoadingStartsNothing)
{
    auto controller = make();
    const int reads = data.salesReads;
    // The sales list now reports that it is not loaded, so its announcement must be ignored. The
    // shop going to loading must start nothing either.
    salesListLoaded = false;
    salesChanged();
    shop.setShopState(ShopState::loading());
    drain();
    EXPECT_EQ(data.salesReads, reads);
}

TEST_F(DashboardControllerTest, AFirstReadThatFailsRecoversOnTheNextChange)
{
    data.failSales = true;
    auto controller = make();
    // With no earlier figures to fall back on, a failed first read shows as failed. Compare the
    // failed refresh further down, which stays loaded.
    ASSERT_EQ(controller->state().status, LoadStatus::failed);
    data.failSales = false;
    data.sales = {sale(u"a"_s, iraqTime(10, 9), 4000)};
    salesChanged();
    drain();
    ASSERT_EQ(controller->state().status, LoadStatus::loaded);
    EXPECT_DOUBLE_EQ(controller->state().metrics.totalSales, 4000);
}

TEST_F(DashboardControllerTest, ShowingThePageAgainRefreshesFailedFiguresOnly)
{
    data.failSales = true;
    auto controller = make();
    ASSERT_EQ(controller->state().status, LoadStatus::failed);
    data.failSales = false;
    // Starts a read only because the state is failed. The second call finds loaded figures and
    // must leave the read count as it was.
    controller->refreshIfFailed();
    drain();
    ASSERT_EQ(controller->state().status, LoadStatus::loaded);
    const int reads = data.salesReads;
    controller->refreshIfFailed();
    drain();
    EXPECT_EQ(data.salesReads, reads);
}

TEST_F(DashboardControllerTest, AFailedRefreshKeepsTheFiguresShown)
{
    data.sales = {sale(u"a"_s, iraqTime(10, 9), 4000)};
    auto controller = make();
    // The failure comes after a good load, so the refresh must neither change the status nor wipe
    // the 4000 already shown.
    data.failSales = true;
    salesChanged();
    drain();
    ASSERT_EQ(controller->state().status, LoadStatus::loaded);
    EXPECT_DOUBLE_EQ(controller->state().metrics.totalSales, 4000);
}

TEST_F(DashboardControllerTest, ASlowRefreshFinishingAfterANewerOneIsDropped)
{
    data.sales = {sale(u"a"_s, iraqTime(10, 9), 1000)};
    auto controller = make();
    // The first refresh reads one sale and takes 200 ms; the second reads two and answers at once.
    data.sales.append(sale(u"b"_s, iraqTime(10, 10), 2000));
    // One entry, so the next read sleeps and the one after it finds the list empty and answers at
    // once.
    data.salesDelays = {std::chrono::milliseconds(200)};
    salesChanged();
    // Added between the two announcements so that the later read has more to report: 1000 + 2000 +
    // 4000 = 7000, against 3000 without this sale.
    data.sales.append(sale(u"c"_s, iraqTime(10, 11), 4000));
    salesChanged();
    drain();
    EXPECT_DOUBLE_EQ(controller->state().metrics.totalSales, 7000);
    // Moves past the 200 ms and wakes the older read. Its late answer must be dropped, or the
    // total would go back to the older figure.
    data.clock.advance(std::chrono::milliseconds(250));
    drain();
    EXPECT_DOUBLE_EQ(controller->state().metrics.totalSales, 7000);
}

} // namespace
