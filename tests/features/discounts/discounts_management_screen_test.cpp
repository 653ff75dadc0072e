// The discounts overview over the shop's live sales list and the dashboard's figures, on the
// embedded backend: the day is the shop's Iraq day whatever the machine's zone.

#include "features/discounts/presentation/discounts_management_screen.h"

#include "core/data/repo_test_fixture.h"
#include "features/dashboard/application/dashboard_controller.h"
#include "features/sales/application/sales_providers.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/widgets/friendly_empty_state.h"
#include "features/sales/data/sale_local_records.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// 10 May 2026 on Iraq's clock.
Timestamp iraqTime(int day, int hour, int minute, int second, int millis = 0)
{
    // The wall time is built as if it were UTC and then moved back three hours, Iraq's offset, so
    // the machine's own zone has no part in it. Midnight on the 10th becomes 21:00 UTC on the 9th.
    const QDateTime wall(QDate(2026, 5, day), QTime(hour, minute, second, millis), Qt::UTC);
    return Timestamp::fromMillis(wall.toMSecsSinceEpoch() - 3 * 3600 * 1000);
}

Discount percent(double value)
{
    Discount d;
    d.id = u"d"_s;
    d.label = u"خصم"_s;
    // No kind of discount is set here, so the tests count on a fresh Discount being a percentage:
    // 10 on a price of 1000 has to give 100.
    d.value = value;
    d.shopId = kShop;
    return d;
}

CartItem line(double price, std::optional<double> discountPercent, const QString &currency = u"IQD"_s)
{
    CartItem item;
    item.productId = u"p"_s;
    item.name = u"منتج"_s;
    // The same number stands in both price maps, so the currency alone decides what it means:
    // line(10, 10, USD) is ten dollars, not ten dinars.
    item.pricesIqd = {{u"retail"_s, price}};
    item.pricesUsd = {{u"retail"_s, price}};
    item.selectedCurrency = currency;
    if (discountPercent)
        item.appliedDiscount = percent(*discountPercent);
    return item;
}

Sale saleAt(const QString &id, Timestamp at, QList<CartItem> items, std::optional<double> cart = std::nullopt)
{
    Sale s;
    s.id = id;
    s.shopId = kShop;
    s.employeeId = u"emp1"_s;
    s.createdAt = at;
    s.items = std::move(items);
    // The total is what the customer pays: each line's price after its own discount, less the cart
    // discount. A line of 1000 with 10 % off adds 900.
    double total = 0;
    for (const CartItem &i : s.items)
        total += i.totalPrice();
    s.cartLevelDiscountInPrimaryCurrency = cart;
    s.totalInPrimaryCurrency = total - cart.value_or(0);
    return s;
}

class DiscountsManagementScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setNow(iraqTime(10, 15, 0, 0));
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        // Offline, the till has its own local records to read from, so the lists and figures rest
        // on what store() wrote. Store the sales before open(), as the tests do.
        machine->setOnline(false);
        repository = std::make_shared<SalesRepository>(machine->database, *machine->local, *machine->sync,
                                                       &machine->auth,
                                                       RepositoryEnvironment{&clock, &machine->connectivity});
    }

    void store(const Sale &sale) { SaleLocalRecords(*machine->local).saveSale(kShop, sale); }

    std::unique_ptr<DiscountsManagementScreen> open()
    {
        // The screen has two feeds: the list follows the repository's live stream, and the
        // dashboard runs its own date range query. Both end in the same repository, so cards and
        // summary figures come from the same stored sales.
        base = std::make_shared<ShopSalesList>(shop.get(),
                                               [this](const QString &shopId) { return repository->getSalesStream(shopId); });
        sales = std::make_shared<FilteredSales>(base, std::make_shared<SalesSearchQuery>());
        DashboardController::Reads reads;
        reads.sales = [this](QString shopId, QDateTime start, QDateTime end) {
            return repository->getSalesForDateRange(std::move(shopId), std::move(start), std::move(end));
        };
        reads.fallbackRate = 1500;
        dashboard = std::make_shared<DashboardController>(shop.get(), std::move(reads), clock);
        // The hook goes in before build(), so a change of the list during or after it isn't
        // missed. The predicate tells the dashboard whether the list has loaded.
        dashboard->listenTo(base.get(), &ShopSalesList::changed,
                            [this] { return base->state().status == LoadStatus::loaded; });
        dashboard->build();
        auto screen = std::make_unique<DiscountsManagementScreen>(dashboard, sales, shop, clock, [this] { ++opened; });
        screen->resize(480, 1100);
        screen->show();
        machine->runUntil([&] { return base->state().status == LoadStatus::loaded; }, std::chrono::seconds(5));
        // The condition is never true, so this runs events for the full half second, time for the
        // dashboard's figures to arrive after the list.
        machine->runUntil([] { return false; }, std::chrono::milliseconds(500));
        return screen;
    }

    static QString labelText(QWidget *root, const QString &name)
    {
        const QList<QLabel *> labels = root->findChildren<QLabel *>(name);
        for (QLabel *l : labels) {
            if (!l->property("discarded").toBool() && !l->parentWidget()->property("discarded").toBool())
                return l->text();
        }
        return QStringLiteral("<none>");
    }

    static QStringList invoices(DiscountsManagementScreen &screen)
    {
        QStringList out;
        for (QWidget *card : screen.saleCards())
            out.append(card->findChild<QLabel *>(u"saleInvoice"_s)->text());
        return out;
    }

    // Order matters: the cloud is built on the clock, the machine on the cloud and the repository
    // on the machine's stores. Members are destroyed in reverse, so each one goes before what it
    // uses.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::shared_ptr<SalesRepository> repository;
    std::shared_ptr<ManualShopSource> shop = std::make_shared<ManualShopSource>(
        ShopState::of(ShopAccess{kShop, kShop, {{u"discountManagement"_s, true}}}));
    std::shared_ptr<ShopSalesList> base;
    std::shared_ptr<FilteredSales> sales;
    std::shared_ptr<DashboardController> dashboard;
    int opened = 0;
};

TEST_F(DiscountsManagementScreenTest, SevenDiscountedSalesShowFiveCardsAndTheCountOfTheRest)
{
    for (int i = 0; i < 7; ++i)
        store(saleAt(u"s"_s + QString::number(i), iraqTime(10, 8 + i, 0, 0), {line(1000, 10)}));
    store(saleAt(u"plain"_s, iraqTime(10, 14, 0, 0), {line(1000, std::nullopt)}));
    auto screen = open();
    // The sales fall on the hours 8 to 14, newest first and five cards at most. S1 and S0 are left
    // over, which the label below counts as 2. The plain sale shares its hour with S6 but gets no
    // card.
    EXPECT_EQ(invoices(*screen), (QStringList{u"فاتورة S6"_s, u"فاتورة S5"_s, u"فاتورة S4"_s, u"فاتورة S3"_s,
                                              u"فاتورة S2"_s}));
    EXPECT_EQ(labelText(screen->salesCard(), u"viewMoreLabel"_s), u"عرض 2 فاتورة إضافية"_s);
    // 7 x 100 given on 7 x 900 taken and 1000 undiscounted.
    EXPECT_EQ(labelText(screen->summaryCard(), u"summaryTotalValue"_s), u"700 د.ع"_s);
    // The share is the discount over the price before it: 700 / (6300 + 1000 + 700) = 8.75 %,
    // shown as 8.8%.
    EXPECT_EQ(labelText(screen->summaryCard(), u"summaryShareValue"_s), u"8.8%"_s);

    const QString dir = QStringLiteral(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(screen->grab().save(dir + u"/discounts_management_screen.png"_s));

    QTest::mouseClick(screen->actionTile(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

TEST_F(DiscountsManagementScreenTest, TheCardsDescribeTheirDiscounts)
{
    Sale cartOnly = saleAt(u"cart"_s, iraqTime(10, 9, 0, 0), {line(1000, std::nullopt)}, 250.0);
    Sale cartAndLines = saleAt(u"both"_s, iraqTime(10, 10, 0, 0), {line(1000, 10)}, 250.0);
    // Two of the five lines are discounted, by 100 and 200, so both sales gave 300. The local sale
    // counts its 2 discounted lines, the online one all 5.
    QList<CartItem> five{line(1000, 10), line(1000, 20), line(1000, std::nullopt), line(1000, std::nullopt),
                         line(1000, std::nullopt)};
    Sale localFive = saleAt(u"local"_s, iraqTime(10, 11, 0, 0), five);
    Sale onlineFive = saleAt(u"online"_s, iraqTime(10, 12, 0, 0), five);
    onlineFive.saleType = u"online"_s;
    // A dollar line: 10 % of 10 dollars at the sale's 1400 is 1400 dinars, not 1.
    Sale dollars = saleAt(u"usd"_s, iraqTime(10, 13, 0, 0), {line(10, 10, u"USD"_s)});
    // The sale's own rate has to win over the fallback of 1500 that open() sets, which would give
    // 1,500.
    dollars.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1400.0}};
    for (const Sale &s : {cartOnly, cartAndLines, localFive, onlineFive, dollars})
        store(s);
    auto screen = open();
    struct Expected {
        QString invoice;
        QString description;
        QString amount;
        QString channel;
    };
    // Newest first, from 13:00 back to 9:00, although the sales are stored the other way round.
    // For BOTH the amount is the cart's 250 alone, without the 100 its line gave.
    const QList<Expected> expected{
        {u"فاتورة USD"_s, u"1 قطعة مخفضة"_s, u"1,400 د.ع"_s, u"local"_s},
        {u"فاتورة ONLINE"_s, u"5 قطعة مخفضة"_s, u"300 د.ع"_s, u"online"_s},
        {u"فاتورة LOCAL"_s, u"2 قطعة مخفضة"_s, u"300 د.ع"_s, u"local"_s},
        {u"فاتورة BOTH"_s, u"خصم سلة + منتجات"_s, u"250 د.ع"_s, u"local"_s},
        {u"فاتورة CART"_s, u"خصم على السلة"_s, u"250 د.ع"_s, u"local"_s},
    };
    const QList<QWidget *> cards = screen->saleCards();
    ASSERT_EQ(cards.size(), expected.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(expected[i].invoice.toStdString());
        EXPECT_EQ(cards[i]->findChild<QLabel *>(u"saleInvoice"_s)->text(), expected[i].invoice);
        EXPECT_EQ(cards[i]->findChild<QLabel *>(u"saleDiscountDescription"_s)->text(), expected[i].description);
        EXPECT_EQ(cards[i]->findChild<QLabel *>(u"saleDiscountAmount"_s)->text(), expected[i].amount);
        EXPECT_EQ(cards[i]->property("channel").toString(), expected[i].channel);
    }
    EXPECT_EQ(cards[0]->findChild<QLabel *>(u"saleChannel"_s)->text(), u"محلي"_s);
    EXPECT_EQ(cards[1]->findChild<QLabel *>(u"saleChannel"_s)->text(), u"إلكتروني"_s);
    // The stored stamp is 10:00 UTC; the card has to show the shop's hour.
    EXPECT_EQ(cards[0]->findChild<QLabel *>(u"saleTime"_s)->text(), u"13:00"_s);
}

TEST_F(DiscountsManagementScreenTest, TheDaysFirstAndLastMomentsAreListedAndItsNeighboursAreNot)
{
    // In UTC this is 21:00 on the 9th, so a day counted in UTC would lose it and take in the sale
    // named "after" instead.
    store(saleAt(u"midnight"_s, iraqTime(10, 0, 0, 0), {line(1000, 10)}));
    // Half a second past 23:59:59 catches an end of day cut at whole seconds. It is also later
    // than the clock's 15:00, so the day's end sets the limit, not the present moment.
    store(saleAt(u"last"_s, iraqTime(10, 23, 59, 59, 500), {line(1000, 10)}));
    store(saleAt(u"before"_s, iraqTime(9, 23, 59, 59, 999), {line(1000, 10)}));
    store(saleAt(u"after"_s, iraqTime(11, 0, 0, 0), {line(1000, 10)}));
    auto screen = open();
    EXPECT_EQ(invoices(*screen), (QStringList{u"فاتورة LAST"_s, u"فاتورة MIDNIGHT"_s}));
    EXPECT_EQ(labelText(screen->summaryCard(), u"summaryTotalValue"_s), u"200 د.ع"_s);
}

TEST_F(DiscountsManagementScreenTest, TheShareTurnsPinkOnlyAboveTenPercent)
{
    // In the first two cases total and discount add up to 1000, so 100 is exactly 10 % and keeps
    // the normal colour, while 101 is 10.1 % and doesn't. With no revenue the formula would give
    // 100 / 100, yet the share is expected as 0.0%.
    struct Case {
        const char *name;
        double cart;
        double total;
        QString text;
        unsigned colour;
    };
    // A cart discount c on a sale of total t: c / (t + c).
    const Case cases[] = {
        {"exactly 10.0", 100, 900, u"10.0%"_s, DiscountsManagementScreen::kShareColour},
        {"10.1", 101, 899, u"10.1%"_s, DiscountsManagementScreen::kShareAlarmColour},
        {"no revenue", 100, 0, u"0.0%"_s, DiscountsManagementScreen::kShareColour},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The price is the total plus the discount, because saleAt() takes the cart discount off
        // again: 900 + 100 - 100 leaves 900.
        Sale s = saleAt(u"s"_s, iraqTime(10, 9, 0, 0), {line(c.total + c.cart, std::nullopt)}, c.cart);
        store(s);
        auto screen = open();
        EXPECT_EQ(labelText(screen->summaryCard(), u"summaryShareValue"_s), c.text);
        QWidget *tile = screen->summaryCard()->findChild<QWidget *>(u"summaryShare"_s);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->property("colour").toString(), QColor::fromRgba(c.colour).name(QColor::HexArgb));
    }
}

TEST_F(DiscountsManagementScreenTest, NoDiscountedSaleTodayShowsTheEmptyStateAndTheFeatureOffItsNotice)
{
    store(saleAt(u"plain"_s, iraqTime(10, 9, 0, 0), {line(1000, std::nullopt)}));
    // Each sale misses one condition: the plain one is of today but has no discount, this one has
    // a discount but is of the day before.
    store(saleAt(u"yesterday"_s, iraqTime(9, 9, 0, 0), {line(1000, 10)}));
    auto screen = open();
    EXPECT_TRUE(screen->saleCards().isEmpty());
    auto *empty = screen->salesCard()->findChild<FriendlyEmptyState *>(u"noDiscountedSales"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleLabel()->text(), u"ما في فواتير بخصومات اليوم"_s);

    // The shop's features change under an open screen. An empty feature map counts as the feature
    // being off, and the gate has to swap to its fallback without a new screen.
    shop->setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    EXPECT_EQ(screen->gate()->showing(), FeatureGate::Showing::fallback);
    EXPECT_EQ(labelText(screen.get(), u"featureOffText"_s), u"هذه الميزة غير مفعّلة لمتجرك"_s);
}

} // namespace
} // namespace norvale::test
