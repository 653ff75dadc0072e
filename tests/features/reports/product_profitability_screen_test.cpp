/*
 * Drives the product profitability screen over an offline shop with a fake clock. A test stores
 * sales, returns or orders, opens the screen and lets its load settle, then reads its cards, stats
 * and totals. The screen reads its sales through a wrapper that counts the reads and can delay or
 * fail them, which is how the overlapping loads and the retry are tested. Data must be stored
 * before the load that should see it, and settleScreen() works on the fixture's current screen.
 */
#include "features/reports/presentation/product_profitability/product_profitability_screen.h"

#include "advanced_sales_report_harness.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/reports/application/product_sales_figures.h"
#include "features/reports/application/profit_report_controller.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/theme/app_fonts.h"
#include "shared/utils/currency_formatter.h"
#include "support/test_support.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

// A cart line priced in dinars. A cost of zero or less is not written, so the line then has no
// cost of its own rather than a cost of 0. For a dollar line the caller changes the currency and
// adds the dollar price afterwards.
CartItem lineOf(const QString &productId, const QString &name, double unitPrice, double quantity, double unitCost,
                std::optional<QString> variantId = std::nullopt)
{
    CartItem item;
    item.productId = productId;
    item.name = name;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, unitPrice}};
    if (unitCost > 0)
        item.costInPrimaryCurrency = unitCost;
    item.variantId = std::move(variantId);
    return item;
}

// Holds the shop source, the window and the switches for the period read. All of them must outlive
// the screen, whose services point back into the fixture.
class ProductProfitabilityScreenTest : public AdvancedSalesHarness {
protected:
    // The shop is known, with dinars as its currency, before a screen is opened, so by default a
    // load can start at once.
    void SetUp() override
    {
        AdvancedSalesHarness::SetUp();
        AppFonts::install();
        shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
    }

    // The window goes first, and the screen with it, because the screen still uses the clock and
    // the facts service that the base class tears down.
    void TearDown() override
    {
        window.reset();
        AdvancedSalesHarness::TearDown();
    }

    // The same services serve the screens opened in a window and the one built by the hub's
    // factory, so the read counter and the switches work for both.
    ProductProfitabilityScreen::Services services()
    {
        ProductProfitabilityScreen::Services s;
        s.shop = &shop;
        // The fixture owns the clock, so the shared pointer gets a deleter that does nothing.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        s.period = [this](QString id, QDateTime start, QDateTime end) -> QCoro::Task<SalesPeriodData> {
            // The number is taken before the wait, so reads that overlap each keep their own
            // delay. A read beyond the end of the list doesn't wait.
            const int call = periodReads++;
            if (const auto wait = periodWaits.value(call, std::chrono::milliseconds(0)); wait.count() > 0)
                co_await clock.sleep(wait);
            // Looked at after the wait, so a delayed read follows the flag as it stands when the
            // wait ends.
            if (periodFails)
                throw std::runtime_error("the sales can't be read");
            co_return co_await facts->loadSalesPeriod(std::move(id), std::move(start), std::move(end));
        };
        // Reads the fixture's rate at each call instead of keeping a copy from when the services
        // were made.
        s.currentRate = [this] { return rate; };
        return s;
    }

    // Returns once the first load has settled, so a test can check the body straight away. A delay
    // or failure meant for that load must be set before this call.
    ProductProfitabilityScreen &openScreen(int width = 900)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 900);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window is the parent and deletes the screen. After window.reset() the pointer must
        // not be used until a new screen is opened.
        screen = new ProductProfitabilityScreen(services(), window.get());
        layout->addWidget(screen);
        window->show();
        settleScreen();
        return *screen;
    }

    // Pumps events and moves the fake clock until the screen is no longer loading. It gives up
    // after 300 rounds of 100 ms, 30 seconds of fake time, without failing, so the caller must
    // check the body itself.
    void settleScreen()
    {
        for (int round = 0; round < 300; ++round) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
            // The first three rounds never end the loop: a load may not have started yet, and the
            // body would still show its former state. The earliest exit comes after 400 ms of fake
            // time.
            if (screen->body() != ProductProfitabilityScreen::Body::loading && round > 2)
                break;
        }
        drainEvents();
    }

    // Stores a sale made at noon Iraq time, fully paid. Without a total the sale is worth the sum
    // of its lines. A smaller total stands for a cart discount, and 0 for a sale given away. The
    // cost can be set apart from the lines too, which a sale with a return needs.
    void storeSaleOf(const QString &id, const QList<CartItem> &lines, QDate day, std::optional<double> total = std::nullopt,
                     std::optional<double> storedRate = std::nullopt, std::optional<double> cost = std::nullopt)
    {
        Sale s;
        s.id = id;
        s.shopId = kReportShop;
        s.employeeId = kReportShop;
        s.createdAt = Timestamp::fromDateTime(iraqAt(day, 12));
        double sum = 0;
        double costs = 0;
        for (const CartItem &l : lines) {
            // A dollar line is brought to dinars at the sale's own rate, or at the shop's when
            // none is given: 10 dollars at 1,310 add 13,100.
            sum += l.totalPrice() * (l.selectedCurrency == u"IQD"_s ? 1 : storedRate.value_or(rate));
            costs += l.totalCostPriceInPrimaryCurrency();
        }
        s.items = lines;
        s.totalInPrimaryCurrency = s.finalTotalAmount = s.paidInPrimaryCurrency = total.value_or(sum);
        s.costInPrimaryCurrency = cost.value_or(costs);
        // Without a stored rate the field stays unset, so the report has to find a rate elsewhere.
        if (storedRate)
            s.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *storedRate}};
        store(s);
    }

    // Writes the return alone and leaves the original sale as it was stored. The caller therefore
    // stores that sale with its cost already lowered by the returned goods. The refund is given
    // apart from the lines, as it may be less than their price.
    void storeReturnOf(const QString &id, const QString &saleId, const QList<CartItem> &lines, double refund,
                       double returnedCost, QDate day)
    {
        ReturnTransaction r;
        r.id = id;
        r.shopId = kReportShop;
        r.originalSaleId = saleId;
        r.processedByEmployeeId = kReportShop;
        r.refundAmountInPrimaryCurrency = r.originalRefundAmount = refund;
        r.refundedCogsInPrimaryCurrency = returnedCost;
        r.createdAt = Timestamp::fromDateTime(iraqAt(day, 12));
        r.returnedItems = lines;
        machine->local->saveReturn(kReportShop, r.toMap());
    }

    // The price is for one unit but the cost is for the whole order: three units at 18,000 with a
    // cost of 30,000 make a total of 54,000.
    void storeDeliveredOrder(const QString &id, QDate day, const QString &productId, const QString &name, int qty,
                             double price, double cost, OrderStatus status = OrderStatus::delivered)
    {
        OnlineOrder o;
        o.id = id;
        o.shopId = kReportShop;
        o.orderNumber = 7;
        o.status = status;
        OrderItem item;
        item.productId = productId;
        item.productName = name;
        item.quantity = qty;
        item.price = price;
        o.items = {item};
        o.total = o.subtotal = price * qty;
        o.costInPrimaryCurrency = cost;
        o.createdAt = o.updatedAt = Timestamp::fromDateTime(iraqAt(day, 12));
        // Only a delivered order gets a delivery time; with another status the field stays unset.
        if (status == OrderStatus::delivered)
            o.deliveredAt = o.createdAt;
        orders->storeLocally(o);
    }

    // Null when the screen has no stats for the product, so tests assert the pointer before
    // reading through it.
    const ProductStats *statsOf(const QString &productId) const
    {
        for (const ProductStats &s : screen->stats())
            if (s.productId == productId)
                return &s;
        return nullptr;
    }

    // The folder is made if it isn't there. A picture that can't be saved fails the test but lets
    // it run on.
    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    ManualShopSource shop;
    std::unique_ptr<QWidget> window;
    // Not owned: it belongs to the window, or to the navigator in the hub test.
    ProductProfitabilityScreen *screen = nullptr;
    // Counts the reads started, including those that fail or whose result is dropped. It is also
    // the index into the waits.
    int periodReads = 0;
    // One delay per read, counted from the start of the test, so the first belongs to the load
    // made by openScreen().
    QList<std::chrono::milliseconds> periodWaits;
    // Stays on until a test clears it, so every read in between fails.
    bool periodFails = false;
};

// The shirts are sold as two variants in two sales: 2.5 + 3 = 5.5 units, 55,000 in revenue and
// 33,000 in cost. Cards come by profit: shirts 22,000, shoes 12,000 - 3,000 = 9,000, cloth 2,500 -
// 2,000 = 500.
TEST_F(ProductProfitabilityScreenTest, TwoVariantsOfOneProductMakeOneCardWithTheSums)
{
    storeSaleOf(u"S1"_s, {lineOf(u"P1"_s, u"قميص"_s, 10'000, 2.5, 6'000, u"V1"_s)}, QDate(2026, 5, 3));
    storeSaleOf(u"S2"_s, {lineOf(u"P1"_s, u"قميص"_s, 10'000, 3, 6'000, u"V2"_s), lineOf(u"P2"_s, u"حذاء"_s, 4'000, 3, 1'000)},
                QDate(2026, 5, 4));
    storeSaleOf(u"S3"_s, {lineOf(u"P3"_s, u"قماش"_s, 1'000, 2.5, 800)}, QDate(2026, 5, 5));
    openScreen();
    ASSERT_EQ(screen->body(), ProductProfitabilityScreen::Body::report);
    const QList<ProductProfitCard *> cards = screen->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[2]->name(), u"قماش"_s);
    EXPECT_EQ(cards[2]->quantityText(), u"2.5 وحدة"_s);
    EXPECT_EQ(cards[0]->name(), u"قميص"_s);
    EXPECT_EQ(cards[0]->quantityText(), u"5.5 وحدة"_s);
    EXPECT_EQ(cards[1]->quantityText(), u"3 وحدة"_s);
    EXPECT_EQ(cards[0]->values()[0], formatAmount(55'000, u"IQD"));
    EXPECT_EQ(cards[0]->values()[1], formatAmount(33'000, u"IQD"));
    EXPECT_EQ(screen->periodChip()->text(), u"📅  1/5/2026 — 31/5/2026"_s) << "this Iraq month, to its last day";
    EXPECT_EQ(ProductProfitCard::quantityOf(2.5), u"2.5"_s);
    EXPECT_EQ(ProductProfitCard::quantityOf(3), u"3"_s);
}

// The margins are 500 / 1,000 = 50 % for the gain and -50 / 100 = -50 % for the loss. The free
// item has no revenue to divide by and counts as 0 %, which puts it between them.
TEST_F(ProductProfitabilityScreenTest, ALossShowsInRedAndZeroRevenueSortsBetweenGainsAndLosses)
{
    storeSaleOf(u"S1"_s, {lineOf(u"LOSS"_s, u"خسارة"_s, 100, 1, 150), lineOf(u"GAIN"_s, u"ربح"_s, 1'000, 1, 500),
                          lineOf(u"FREE"_s, u"هدية"_s, 0, 1, 0)},
                QDate(2026, 5, 3));
    openScreen();
    screen->setSortField(SortField::margin);
    QStringList order;
    for (const ProductProfitCard *c : screen->cards())
        order << c->name();
    EXPECT_EQ(order, (QStringList{u"ربح"_s, u"هدية"_s, u"خسارة"_s}));
    const ProductProfitCard *loss = screen->cards()[2];
    EXPECT_EQ(loss->values()[2], formatAmount(-50, u"IQD"));
    EXPECT_EQ(loss->values()[3], u"-50.0%"_s);
    EXPECT_EQ(loss->colours()[2], u"#E53935"_s);
    EXPECT_EQ(loss->colours()[3], u"#E53935"_s);
    EXPECT_EQ(screen->cards()[0]->colours()[2], u"#2E7D32"_s);
    EXPECT_EQ(screen->cards()[1]->values()[3], u"0.0%"_s) << "no revenue, no margin";
}

TEST_F(ProductProfitabilityScreenTest, TheSortChipsReorderAndRenumberWithoutAReload)
{
    // A: revenue 30,000, profit 5,000, margin 16.7 %, 1 unit; B: 18,000, 9,000, 50 %, 9 units.
    storeSaleOf(u"S1"_s, {lineOf(u"A"_s, u"أ"_s, 30'000, 1, 25'000), lineOf(u"B"_s, u"ب"_s, 2'000, 9, 1'000)},
                QDate(2026, 5, 3));
    openScreen();
    // Taken after the first load, so any reload caused by a chip would raise the number checked at
    // the end.
    const int loads = screen->loadsStarted();
    // Joins each card's number and name, so one comparison covers both the order and the
    // renumbering.
    const auto order = [this] {
        QStringList names;
        for (const ProductProfitCard *c : screen->cards())
            names << c->positionText() + u' ' + c->name();
        return names;
    };
    EXPECT_EQ(order(), (QStringList{u"1 ب"_s, u"2 أ"_s})) << "by profit at first";
    EXPECT_TRUE(screen->sortChips()[0]->isChecked());
    // A leads only by revenue, so each step turns the list round. Revenue comes twice to show that
    // a field can be chosen again after another.
    const struct {
        int chip;
        SortField field;
        QStringList expected;
    } steps[] = {{1, SortField::revenue, {u"1 أ"_s, u"2 ب"_s}},
                 {2, SortField::margin, {u"1 ب"_s, u"2 أ"_s}},
                 {1, SortField::revenue, {u"1 أ"_s, u"2 ب"_s}},
                 {3, SortField::qty, {u"1 ب"_s, u"2 أ"_s}}};
    for (const auto &step : steps) {
        QTest::mouseClick(screen->sortChips()[step.chip], Qt::LeftButton);
        drainEvents();
        EXPECT_EQ(screen->sortField(), step.field);
        EXPECT_EQ(order(), step.expected) << sortFieldLabel(step.field).toStdString();
        // The clicked chip must be the only one checked.
        for (int i = 0; i < screen->sortChips().size(); ++i)
            EXPECT_EQ(screen->sortChips()[i]->isChecked(), i == step.chip);
    }
    EXPECT_EQ(screen->loadsStarted(), loads) << "nothing reloaded";
}

// Product i earns 1,000 × i - 500, so product 120 comes first with 119,500 and no two products
// tie.
TEST_F(ProductProfitabilityScreenTest, ALongListMakesItsCardsAPageAtATimeAsItIsScrolled)
{
    QList<CartItem> lines;
    for (int i = 1; i <= 120; ++i)
        lines.append(lineOf(u"P"_s + QString::number(i), u"منتج "_s + QString::number(i), 1'000.0 * i, 1, 500));
    storeSaleOf(u"S1"_s, lines, QDate(2026, 5, 3));
    openScreen();
    ASSERT_EQ(screen->stats().size(), 120);
    ASSERT_EQ(screen->cards().size(), ProductProfitabilityScreen::kCardsPerPage);
    auto *scroll = screen->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar *bar = nullptr;
    // Takes a scroll area that has something to scroll. If several do, the last one found is used.
    for (QScrollArea *area : screen->findChildren<QScrollArea *>())
        if (area->verticalScrollBar()->maximum() > 0)
            bar = area->verticalScrollBar();
    ASSERT_NE(bar, nullptr);
    bar->setValue(bar->maximum());
    drainEvents();
    // More than one page may be added once the end is reached, so this is a lower bound. It also
    // guards the index below.
    ASSERT_GE(screen->cards().size(), 2 * ProductProfitabilityScreen::kCardsPerPage);
    // The numbers run on across pages: index 50 reads 51.
    EXPECT_EQ(screen->cards()[50]->positionText(), u"51"_s);
    EXPECT_EQ(screen->cards()[0]->name(), u"منتج 120"_s) << "the most profitable first";
}

TEST_F(ProductProfitabilityScreenTest, ADollarLineWithoutAStoredRateCountsAtTheShopsRateAndAReturnLowersItsProduct)
{
    // Starts as a dinar line priced at 0, then becomes two units at 10 dollars. Its cost of 5,000
    // a unit stays in dinars.
    CartItem dollars = lineOf(u"USB"_s, u"فلاش"_s, 0, 2, 5'000);
    dollars.selectedCurrency = u"USD"_s;
    dollars.pricesUsd = {{u"retail"_s, 10}};
    storeSaleOf(u"S1"_s, {dollars}, QDate(2026, 5, 3));
    // Four cables cost 4,000. The sale is stored with 3,000, as the 1,000 of the returned one is
    // already taken off.
    storeSaleOf(u"S2"_s, {lineOf(u"CAB"_s, u"كيبل"_s, 3'000, 4, 1'000)}, QDate(2026, 5, 4), std::nullopt, std::nullopt,
                3'000);
    storeReturnOf(u"R1"_s, u"S2"_s, {lineOf(u"CAB"_s, u"كيبل"_s, 3'000, 1, 1'000)}, 3'000, 1'000, QDate(2026, 5, 6));
    openScreen();
    const ProductStats *usb = statsOf(u"USB"_s);
    ASSERT_NE(usb, nullptr);
    EXPECT_DOUBLE_EQ(usb->revenue, 2 * 10 * rate) << "never the rate 1";
    const ProductStats *cable = statsOf(u"CAB"_s);
    ASSERT_NE(cable, nullptr);
    // Four cables less the one returned: 12,000 - 3,000 = 9,000 in revenue, 3,000 in cost and 3
    // units. The returned cost must come off once, not twice.
    EXPECT_DOUBLE_EQ(cable->revenue, 9'000);
    EXPECT_DOUBLE_EQ(cable->cost, 3'000);
    EXPECT_DOUBLE_EQ(cable->qty, 3);
}

TEST_F(ProductProfitabilityScreenTest, TheTotalsAreTheProfitReportsRevenueAndGrossProfit)
{
    // A cart discount, a dollar line at its stored rate, a variant, a sale given away, a return of
    // an April sale in May, a delivered order and one on its way.
    CartItem dollars = lineOf(u"USB"_s, u"فلاش"_s, 0, 1, 9'000);
    dollars.selectedCurrency = u"USD"_s;
    dollars.pricesUsd = {{u"retail"_s, 10}};
    // The lines come to 40,000 + 10 × 1,310 = 53,100, so the total of 50,000 holds a discount of
    // 3,100 that the products have to share for the totals to agree.
    storeSaleOf(u"S1"_s, {lineOf(u"P1"_s, u"قميص"_s, 20'000, 2, 12'000, u"V1"_s), dollars}, QDate(2026, 5, 3), 50'000,
                1'310.0);
    storeSaleOf(u"S2"_s, {lineOf(u"P2"_s, u"حذاء"_s, 35'000, 1, 20'000)}, QDate(2026, 5, 7));
    storeSaleOf(u"S3"_s, {lineOf(u"P3"_s, u"هدية"_s, 5'000, 1, 2'500)}, QDate(2026, 5, 8), 0.0);
    // Two pairs cost 40,000; the stored 20,000 is what remains after the pair returned in May.
    storeSaleOf(u"APR"_s, {lineOf(u"P2"_s, u"حذاء"_s, 35'000, 2, 20'000)}, QDate(2026, 4, 20), std::nullopt,
                std::nullopt, 20'000);
    // The refund is 2,000 below the price of the pair, so the product keeps some revenue although
    // its units cancel out.
    storeReturnOf(u"R1"_s, u"APR"_s, {lineOf(u"P2"_s, u"حذاء"_s, 35'000, 1, 20'000)}, 33'000, 20'000, QDate(2026, 5, 9));
    storeDeliveredOrder(u"O1"_s, QDate(2026, 5, 10), u"P1"_s, u"قميص"_s, 3, 18'000, 30'000);
    storeDeliveredOrder(u"O2"_s, QDate(2026, 5, 11), u"P2"_s, u"حذاء"_s, 1, 35'000, 20'000, OrderStatus::pending);
    openScreen();
    ASSERT_EQ(screen->body(), ProductProfitabilityScreen::Body::report);

    // The profit report reads the same facts service as the screen. Its other sources are empty,
    // so no expense, stock movement or instalment payment can account for a difference.
    ProfitReportController::Sources s;
    s.facts = [this](QString id, QDateTime start, QDateTime end) {
        return facts->coreSalesFacts(std::move(id), std::move(start), std::move(end));
    };
    s.expenses = [](QString, Timestamp, Timestamp) -> QCoro::Task<QList<ExpenseRecord>> { co_return {}; };
    s.movements = [](QString, QDateTime, QDateTime) -> QCoro::Task<QList<InventoryMovement>> { co_return {}; };
    s.productCosts = [](QString) { return QHash<QString, double>(); };
    s.installmentPayments = [](QString, Timestamp, Timestamp) -> QCoro::Task<QList<InstallmentPayment>> { co_return {}; };
    ProfitReportController profit(s);
    // Uses the screen's own bounds, so both reports cover exactly the same period.
    run(profit.generateReport(kReportShop, screen->startDate(), screen->endDate()));
    const ProfitReportState &p = profit.state();
    ASSERT_FALSE(p.errorMessage);
    // Keeps the comparisons below from passing merely because both sides are zero.
    EXPECT_GT(p.totalRevenueInPrimaryCurrency, 0);
    EXPECT_NEAR(screen->totalRevenue(), p.totalRevenueInPrimaryCurrency, 0.01);
    EXPECT_NEAR(screen->totalProfit(), p.grossProfitInPrimaryCurrency, 0.01);
    EXPECT_EQ(screen->totalRevenueLabel()->text(), formatAmount(p.totalRevenueInPrimaryCurrency, u"IQD"));
    EXPECT_EQ(screen->totalProfitLabel()->text(), formatAmount(p.grossProfitInPrimaryCurrency, u"IQD"));
    const ProductStats *shoes = statsOf(u"P2"_s);
    ASSERT_NE(shoes, nullptr);
    EXPECT_DOUBLE_EQ(shoes->revenue, 35'000 - 33'000) << "May's sale less May's return of April's";
    // One pair sold in May less one returned in May. The two sold in April lie outside the period.
    EXPECT_DOUBLE_EQ(shoes->qty, 0);
    const ProductStats *gift = statsOf(u"P3"_s);
    ASSERT_NE(gift, nullptr);
    EXPECT_DOUBLE_EQ(gift->cost, 2'500) << "goods given away still cost";
    screenshot(*window, u"product_profitability_wide"_s);
    // The events are run after the resize so that the layout has its new width before the picture
    // is taken.
    window->resize(390, 1000);
    drainEvents();
    screenshot(*window, u"product_profitability_narrow"_s);
}

TEST_F(ProductProfitabilityScreenTest, NoSalesOrNoShopShowTheEmptyState)
{
    openScreen();
    EXPECT_EQ(screen->body(), ProductProfitabilityScreen::Body::empty);
    // With a shop but no sales the screen does read once, and shows the empty state because
    // nothing came back.
    EXPECT_EQ(periodReads, 1);
    // The old screen is deleted before the shop state changes, so it can't react to the change and
    // add a read.
    window.reset();
    shop.setShopState(ShopState::loading());
    storeSaleOf(u"S1"_s, {lineOf(u"P1"_s, u"قميص"_s, 10'000, 1, 6'000)}, QDate(2026, 5, 3));
    openScreen();
    EXPECT_EQ(screen->body(), ProductProfitabilityScreen::Body::empty);
    EXPECT_EQ(periodReads, 1) << "no shop, no load";
    // The open screen has to start this load by itself when the shop becomes known. The body is
    // still empty at this point, so the minimum rounds in settleScreen() give the load time to
    // begin.
    shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
    settleScreen();
    EXPECT_EQ(screen->body(), ProductProfitabilityScreen::Body::report) << "loaded once the shop is known";
}

TEST_F(ProductProfitabilityScreenTest, APickedRangeMarksCustomAndTheLastRequestedPeriodIsShown)
{
    storeSaleOf(u"MAR"_s, {lineOf(u"P1"_s, u"قميص"_s, 10'000, 1, 6'000)}, QDate(2026, 3, 7));
    // Sold half an hour before the end of the last picked day. It is built with makeSale() because
    // storeSaleOf() puts every sale at noon.
    Sale late = makeSale(u"LATE"_s, iraqAt(QDate(2026, 3, 7), 23, 30), 4'000, 1'000);
    late.items = {lineOf(u"P2"_s, u"حذاء"_s, 4'000, 1, 1'000)};
    store(late);
    storeSaleOf(u"MAY"_s, {lineOf(u"P3"_s, u"فستان"_s, 50'000, 1, 30'000)}, QDate(2026, 5, 3));
    openScreen();
    // March's load waits a second; today's, asked after it, ends first.
    periodWaits = {std::chrono::milliseconds(0), std::chrono::milliseconds(1000), std::chrono::milliseconds(0)};
    // Read 0 was made by openScreen(), so this one is read 1 and is held for a second.
    screen->pickDays(QDate(2026, 3, 5), QDate(2026, 3, 7));
    EXPECT_EQ(screen->selectedRange(), ReportQuickRange::custom);
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::custom);
    // The fourth chip is this month. Its read is number 2 and isn't held, so it ends while March's
    // is still waiting.
    QTest::mouseClick(screen->chips()->chips()[3], Qt::LeftButton);
    // 40 steps of 100 ms outlast March's one-second wait, so its late result does arrive.
    // settleScreen() could stop before that, as soon as the month's report is shown.
    for (int i = 0; i < 40; ++i) {
        clock.advance(std::chrono::milliseconds(100));
        drainEvents();
    }
    EXPECT_EQ(screen->selectedRange(), ReportQuickRange::thisMonth);
    ASSERT_EQ(screen->stats().size(), 1);
    EXPECT_EQ(screen->stats()[0].productId, u"P3"_s) << "March's late result is dropped";

    // Read 3 lies beyond the list of waits and runs without delay. Both sales of 7 March now
    // count, the one at 23:30 included.
    screen->pickDays(QDate(2026, 3, 5), QDate(2026, 3, 7));
    settleScreen();
    EXPECT_EQ(screen->startDate(), ShopDateUtils::startOfDayIraq(QDate(2026, 3, 5)));
    EXPECT_EQ(screen->endDate(), ShopDateUtils::endOfDayIraq(QDate(2026, 3, 7)));
    EXPECT_EQ(screen->stats().size(), 2) << "the last picked day counts to its end";
}

TEST_F(ProductProfitabilityScreenTest, AFailureShowsItsTextAndTheRetryLoadsAgain)
{
    // With a sale stored, a retry that works ends in the report and not in the empty state.
    storeSaleOf(u"S1"_s, {lineOf(u"P1"_s, u"قميص"_s, 10'000, 1, 6'000)}, QDate(2026, 5, 3));
    periodFails = true;
    openScreen();
    ASSERT_EQ(screen->body(), ProductProfitabilityScreen::Body::error);
    EXPECT_FALSE(screen->errorLabel()->text().isEmpty());
    // Cleared before the click, as the retry starts a new read that would fail as well.
    periodFails = false;
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    settleScreen();
    EXPECT_EQ(screen->body(), ProductProfitabilityScreen::Body::report);
}

TEST_F(ProductProfitabilityScreenTest, ItsHubRowOpensItWithItsFigures)
{
    storeSaleOf(u"S1"_s, {lineOf(u"P1"_s, u"قميص قطن"_s, 25'000, 3, 15'000), lineOf(u"P2"_s, u"حذاء رياضي"_s, 40'000, 1, 45'000)},
                QDate(2026, 5, 3));
    // No employee record, and an account with the shop's own id: the hub as the owner sees it.
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kReportShop};
    ReportScreens screens;
    // Gives the hub a factory under the row's key. The screen it builds uses the fixture's
    // services, and so the sales stored above.
    screens.byKey.insert(u"product_profitability"_s, [this](QWidget *parent) -> QWidget * {
        return new ProductProfitabilityScreen(services(), parent);
    });
    Navigator navigator;
    navigator.setLayoutDirection(Qt::RightToLeft);
    navigator.setRoot(new QWidget);
    auto *hub = new ComprehensiveReportsScreen(ReportAccess{&shop, &employee, &account}, std::move(screens));
    navigator.push(hub);
    navigator.resize(900, 800);
    navigator.show();
    // Only a closed section is clicked, since a click on an open one would close it.
    for (ReportSection *section : {hub->additionalSection(), hub->accountingSection()})
        if (!section->isExpanded())
            QTest::mouseClick(section->header(), Qt::LeftButton);
    ReportRow *row = hub->findChild<ReportRow *>(u"reportRow_product_profitability"_s);
    ASSERT_NE(row, nullptr);
    row->click();
    // The root, the hub and the page opened by the row.
    ASSERT_EQ(navigator.depth(), 3);
    auto *guard = qobject_cast<RoleGuard *>(navigator.topPage());
    ASSERT_NE(guard, nullptr);
    // The screen sits inside the role guard. It is stored in the fixture's pointer because
    // settleScreen() reads it there; the navigator deletes it when the test ends.
    screen = qobject_cast<ProductProfitabilityScreen *>(guard->screen());
    ASSERT_NE(screen, nullptr);
    settleScreen();
    EXPECT_EQ(screen->body(), ProductProfitabilityScreen::Body::report);
    // The second product sells at a loss, 40,000 against a cost of 45,000, and still gets its
    // card.
    EXPECT_EQ(screen->cards().size(), 2);
    screenshot(navigator, u"product_profitability_from_hub"_s);
}

} // namespace
} // namespace norvale::test
