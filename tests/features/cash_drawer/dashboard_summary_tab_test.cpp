// The dashboard's cards: their figures, labels and sheets, over a machine wired as the
// application wires it, and the rules behind them as tables.

#include "features/cash_drawer/cash_dashboard_fixture.h"

#include "features/cash_drawer/application/cash_analytics_period.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "features/sales/data/sale_local_records.h"

#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace norvale::test {
namespace {

// Builds a movement with just a type, an amount in the primary currency, a reason and a related
// document. It has no session or time set, so it suits the static rules and not the store.
CashMovement movement(CashMovementType type, double amount, std::optional<QString> reason = std::nullopt,
                      std::optional<QString> related = std::nullopt)
{
    CashMovement m;
    m.type = type;
    m.amountInPrimaryCurrency = amount;
    m.reason = std::move(reason);
    m.relatedDocumentId = std::move(related);
    return m;
}

using T = CashMovementType;
using Tab = DashboardSummaryTab;

// The tab's static functions are checked on plain values, with no window, store or event loop.
TEST(DashboardSummaryTabTest, FiguresAndLabelsFollowTheirRules)
{
    // Owner figures: a withdrawal counts by its size whatever sign it was stored with.
    for (const double withdrawal : {-150.0, 150.0}) {
        // 100 in and 150 out give a net of -50 for either stored sign, and the sale payment of 999
        // is left out of all three figures.
        const Tab::OwnerFigures f = Tab::ownerFigures(
            {movement(T::ownerDeposit, 100), movement(T::ownerWithdrawal, withdrawal), movement(T::salePayment, 999)});
        EXPECT_EQ(f.deposits, 100.0);
        EXPECT_EQ(f.withdrawals, 150.0);
        EXPECT_EQ(f.net, -50.0) << withdrawal;
    }
    // Refunds are stored as negative amounts and reported as positive ones. The two kinds are kept
    // apart, and a refund of 0 changes nothing.
    const Tab::RefundFigures refunds =
        Tab::refundFigures({movement(T::refundPayment, -2500), movement(T::refundToCard, -1000), movement(T::refundPayment, 0)});
    EXPECT_EQ(refunds.cash, 2500.0);
    EXPECT_EQ(refunds.card, 1000.0);

    struct Label {
        CashMovement m;
        QString expected;
    };
    // A reason that starts with the fixed client prefix gives just the name after it, and another
    // reason is shown whole. With a null or empty reason the first eight characters of the id are
    // used, and the dots follow even a shorter id such as abcde. Without an id the label is the
    // unspecified one, although the last reason names somebody.
    const Label labels[] = {
        {movement(T::clientPayment, 1, u"دفعة من العميل: علي حسن"_s, u"c1"_s), u"علي حسن"_s},
        {movement(T::clientPayment, 1, u"دفعة دين العميل - زينب"_s, u"c1"_s), u"دفعة دين العميل - زينب"_s},
        {movement(T::clientPayment, 1, std::nullopt, u"abcdefghijkl"_s), u"عميل رقم: abcdefgh..."_s},
        {movement(T::clientPayment, 1, u""_s, u"abcde"_s), u"عميل رقم: abcde..."_s},
        {movement(T::clientPayment, 1, u"دفعة من العميل: علي"_s), u"عميل غير محدد"_s},
    };
    for (const Label &l : labels)
        EXPECT_EQ(Tab::clientLabel(l.m), l.expected) << qPrintable(l.expected);

    Sale found;
    found.id = u"S-2026-000123"_s;
    // A sale whose id was not set; the title has to treat it as one that was not found.
    Sale noId;
    struct Title {
        CashMovement m;
        std::optional<Sale> sale;
        QString expected;
    };
    // A found sale shows its full id. Otherwise the first six characters of the related id are
    // used, so S-2026-000123 becomes S-2026 while abc stays whole. With no related id the title
    // has no number at all.
    const Title titles[] = {
        {movement(T::salePayment, 1, std::nullopt, u"S-2026-000123"_s), found, u"بيع #S-2026-000123"_s},
        {movement(T::salePayment, 1, std::nullopt, u"S-2026-000123"_s), std::nullopt, u"بيع نقدي #S-2026"_s},
        {movement(T::salePayment, 1, std::nullopt, u"abc"_s), noId, u"بيع نقدي #abc"_s},
        {movement(T::salePayment, 1), std::nullopt, u"بيع نقدي"_s},
    };
    for (const Title &t : titles)
        EXPECT_EQ(Tab::saleDetailTitle(t.m, t.sale), t.expected);

    // An invalid variant leaves the key out altogether, which is how a payment entry without a
    // type is made.
    const auto entry = [](const QVariant &type) {
        QVariantMap m;
        if (type.isValid())
            m.insert(u"type"_s, type);
        return m;
    };
    struct Methods {
        QList<QVariantMap> entries;
        QString expected;
    };
    // Types are matched without regard to case, English and Arabic names of one method merge, and
    // each label appears once in the order first met: CARD, its Arabic name and qr give two
    // labels. An unknown type is shown as written, an entry without a type counts as cash, and an
    // empty list is unspecified.
    const Methods methods[] = {
        {{}, u"غير محدد"_s},
        {{entry(u"Cash"_s), entry(u"cash"_s)}, u"نقدي"_s},
        {{entry(u"cash"_s), entry(u"credit"_s)}, u"نقدي, آجل"_s},
        {{entry(u"CARD"_s), entry(u"بطاقة"_s), entry(u"qr"_s)}, u"بطاقة, qr"_s},
        {{entry({}), entry(u"installment"_s)}, u"نقدي, installment"_s},
        {{entry(u"آجل"_s)}, u"آجل"_s},
    };
    for (const Methods &m : methods)
        EXPECT_EQ(Tab::_getPaymentMethodsText(m.entries), m.expected) << qPrintable(m.expected);

    EXPECT_EQ(Tab::money(150000), u"150,000 د.ع"_s);
    EXPECT_EQ(Tab::money(-50), u"-50 د.ع"_s);
    // NaN would otherwise end up in the text on a card, so it is shown as zero.
    EXPECT_EQ(Tab::money(std::numeric_limits<double>::quiet_NaN()), u"0 د.ع"_s);
    // A single NaN would turn a plain sum into NaN; skipping it leaves the 5.
    EXPECT_EQ(Tab::sumOf({movement(T::expensePayment, std::numeric_limits<double>::quiet_NaN()),
                          movement(T::expensePayment, 5)}),
              5.0)
        << "an amount that is no number adds nothing";
}

// Adds an open session and a way to show the summary tab to the dashboard fixture. Tests record
// movements into session, then wait with settled() until a card shows the expected figure, because
// the cards follow the store asynchronously.
class DashboardCardsTest : public CashDashboardFixture {
protected:
    void SetUp() override
    {
        CashDashboardFixture::SetUp();
        // Set before the screen exists, so the tab starts out with the figures of the open
        // session.
        container().read(cashAnalyticsPeriodProvider)->setPeriod(CashAnalyticsPeriod::session);
        session = openSession(0);
    }

    // Shows the whole dashboard as the owner and returns its tab. A timeout is reported but does
    // not stop the test, so the pointer can then be null.
    DashboardSummaryTab *showTab()
    {
        screen = showScreen(ownerAccess(), QSize(560, 1000));
        EXPECT_TRUE(waitFor([&] { return screen->summaryTab() != nullptr; }));
        return screen->summaryTab();
    }
    bool settled(const std::function<bool()> &condition) { return waitFor(condition, 10'000); }

    CashDrawerSession session;
    CashManagementDashboardScreen *screen = nullptr;
};

TEST_F(DashboardCardsTest, OwnerCardNetsDepositsAgainstWithdrawalsOfAnySign)
{
    record(session, T::ownerDeposit, 100, clock.now(), u"إيداع <b>المالك</b>"_s);
    record(session, T::ownerWithdrawal, -150, clock.now());
    DashboardSummaryTab *tab = showTab();
    // The net of -50 needs both movements, so once it shows, the two sums below can be read
    // without waiting again.
    ASSERT_TRUE(settled([&] { return valueOf(tab->card(u"ownerTransactionsCard"_s), u"صافي التأثير"_s) == u"-50 د.ع"_s; }));
    QWidget *card = tab->card(u"ownerTransactionsCard"_s);
    EXPECT_EQ(valueOf(card, u"إيداعات المالك"_s), u"100 د.ع"_s);
    EXPECT_EQ(valueOf(card, u"سحوبات المالك"_s), u"150 د.ع"_s);
    // Red because the net is negative.
    EXPECT_EQ(colourOf(card, u"صافي التأثير"_s), DashboardSummaryTab::kRed.name());

    // Its sheet shows the reason as it was typed, markup and all.
    QTest::mouseClick(card->findChild<QPushButton *>(u"ownerDetailsButton"_s), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return window->findChild<FormBottomSheet *>() != nullptr; }));
    auto *sheet = window->findChild<FormBottomSheet *>();
    drainEvents();
    EXPECT_TRUE(labelTexts(sheet, u"rowReason"_s).contains(u"إيداع <b>المالك</b>"_s));
    // By default a QLabel guesses the format and would draw the tags as bold text. Plain text
    // keeps typed reasons from being read as markup.
    for (QLabel *l : sheet->findChildren<QLabel *>(u"rowReason"_s))
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    // The sheet takes 70 percent of the window's height; one pixel is allowed for rounding to
    // whole pixels.
    EXPECT_NEAR(sheet->height(), window->height() * 0.7, 1.0);
    sheet->reject();
}

// The empty states are read first, before any movement is recorded, and the filled cards
// afterwards on the same tab.
TEST_F(DashboardCardsTest, PaymentCardsShowTheirSumsPillsAndEmptyStates)
{
    DashboardSummaryTab *tab = showTab();
    QWidget *clients = tab->card(u"clientPaymentsCard"_s);
    EXPECT_EQ(valueOf(clients, u"إجمالي المدفوعات"_s), u"0 د.ع"_s);
    EXPECT_EQ(valueOf(clients, u"عدد المعاملات"_s), u"0"_s);
    EXPECT_EQ(clients->findChild<QPushButton *>(u"clientDetailsButton"_s), nullptr);
    EXPECT_TRUE(labelTexts(clients, u"emptyLabel"_s).contains(u"ما في دفعات زبائن في هذي الجلسة"_s));
    EXPECT_EQ(valueOf(tab->card(u"returnsCard"_s), u"مرتجعات نقدية (تأثير على النقد)"_s), u"0 د.ع"_s);

    // Expenses that add up to 0: a count but no pill and no details.
    record(session, T::expensePayment, 5000, clock.now(), u"كهرباء"_s);
    // 5,000 and -5,000 cancel out, so the card has two transactions and a total of 0.
    record(session, T::expensePayment, -5000, clock.now(), u"تصحيح"_s);
    record(session, T::refundPayment, -2500, clock.now(), u"مرتجع"_s);
    record(session, T::refundToCard, -1000, clock.now());
    record(session, T::purchasePayment, 30000, clock.now());
    record(session, T::clientPayment, 7000, clock.now(), u"دفعة قسط - ثلاجة"_s, u"client-1"_s);
    record(session, T::installmentPayment, 3000, clock.now(), u"دفعة قسط - غسالة"_s, u"client-2"_s);
    ASSERT_TRUE(settled([&] { return valueOf(tab->card(u"expensesCard"_s), u"عدد المعاملات"_s) == u"2"_s; }));
    QWidget *expenses = tab->card(u"expensesCard"_s);
    EXPECT_EQ(valueOf(expenses, u"إجمالي المصروفات"_s), u"0 د.ع"_s);
    EXPECT_TRUE(labelTexts(expenses, u"pill"_s).isEmpty());
    EXPECT_EQ(expenses->findChild<QPushButton *>(u"expenseDetailsButton"_s), nullptr);

    QWidget *returns = tab->card(u"returnsCard"_s);
    EXPECT_EQ(valueOf(returns, u"مرتجعات نقدية (تأثير على النقد)"_s), u"2,500 د.ع"_s);
    EXPECT_EQ(valueOf(returns, u"ردود على البطاقة (لا تأثير على النقد)"_s), u"1,000 د.ع"_s);
    // One pill although both refund lines have amounts: only the refund in cash takes money out of
    // the drawer.
    EXPECT_EQ(labelTexts(returns, u"pill"_s), QStringList{u"خروج نقدي"_s});

    // A client payment whose reason is an installment's counts as an installment only.
    EXPECT_EQ(valueOf(tab->card(u"clientPaymentsCard"_s), u"عدد المعاملات"_s), u"0"_s);
    // 7,000 from the client payment with an installment's reason plus 3,000 from the installment
    // payment itself.
    EXPECT_EQ(valueOf(tab->card(u"installmentPaymentsCard"_s), u"إجمالي دفعات الأقساط"_s), u"10,000 د.ع"_s);

    // A supplier payment without a related document or a reason.
    QWidget *suppliers = tab->card(u"supplierPaymentsCard"_s);
    EXPECT_EQ(valueOf(suppliers, u"إجمالي المدفوعات"_s), u"30,000 د.ع"_s);
    QTest::mouseClick(suppliers->findChild<QPushButton *>(u"supplierDetailsButton"_s), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return window->findChild<FormBottomSheet *>() != nullptr; }));
    auto *sheet = window->findChild<FormBottomSheet *>();
    drainEvents();
    // The row falls back to a general label when the movement has no reason of its own.
    EXPECT_EQ(labelTexts(sheet, u"rowSubtitle"_s), QStringList{u"دفعة مورد"_s});
    // There is no supplier to open without a related document, so the row has no button.
    EXPECT_EQ(sheet->findChild<QToolButton *>(u"supplierButton"_s), nullptr);
    sheet->reject();
}

TEST_F(DashboardCardsTest, ClientSheetLabelsRowsAndOpensTheClientScreenOnlyWithAClient)
{
    // The period is changed before the tab is built, so this test also covers the figures of a day
    // instead of a session.
    container().read(cashAnalyticsPeriodProvider)->setPeriod(CashAnalyticsPeriod::today);
    record(session, T::clientPayment, 2000, clock.now(), u"دفعة من العميل: علي"_s, u"client-1"_s);
    // The times are a second apart so that the order of the rows in the sheet is fixed.
    record(session, T::clientPayment, 1000, clock.now().addSeconds(1), std::nullopt, u"abcdefghijkl"_s);
    record(session, T::clientPayment, 500, clock.now().addSeconds(2));
    DashboardSummaryTab *tab = showTab();
    ASSERT_TRUE(settled([&] { return valueOf(tab->card(u"clientPaymentsCard"_s), u"عدد المعاملات"_s) == u"3"_s; }));
    // 2,000 + 1,000 + 500: the payment without a client is still part of the sum and the count.
    EXPECT_EQ(valueOf(tab->card(u"clientPaymentsCard"_s), u"إجمالي المدفوعات"_s), u"3,500 د.ع"_s);
    QTest::mouseClick(tab->card(u"clientPaymentsCard"_s)->findChild<QPushButton *>(u"clientDetailsButton"_s),
                      Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return window->findChild<FormBottomSheet *>() != nullptr; }));
    auto *sheet = window->findChild<FormBottomSheet *>();
    drainEvents();
    EXPECT_EQ(labelTexts(sheet, u"clientLabel"_s), (QStringList{u"عميل رقم: abcdefgh..."_s, u"علي"_s}))
        << "newest first; none for the payment without a client";
    const QList<QToolButton *> buttons = sheet->findChildren<QToolButton *>(u"clientButton"_s);
    // Three rows but two buttons, since the payment of 500 has no client to open.
    ASSERT_EQ(buttons.size(), 2);
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    ASSERT_TRUE(settled([&] { return window->findChild<QWidget *>(u"ProfessionalClientManagementScreen"_s) != nullptr; }));
    // The sheet may be deleted or just hidden by now. The first half is tested first so that the
    // pointer is not used once the window holds no sheet.
    EXPECT_TRUE(settled([&] { return window->findChild<FormBottomSheet *>() == nullptr || !sheet->isVisible(); }));
}

// Starts from a shop with no online orders, then stores three on the device and waits for the card
// to follow.
TEST_F(DashboardCardsTest, OnlineSalesCardCountsDeliveredOrdersWithDollarsAtTheShopsRate)
{
    DashboardSummaryTab *tab = showTab();
    ASSERT_TRUE(settled([&] {
        return valueOf(tab->card(u"onlineSalesCard"_s), u"مبيعات اليوم"_s) == u"0 د.ع"_s;
    })) << "zero with no delivered orders";
    EXPECT_EQ(valueOf(tab->card(u"onlineSalesCard"_s), u"عدد الطلبات (اليوم)"_s), u"0"_s);
    // With nothing delivered the card leaves out its note; it is there once the orders below are
    // counted.
    EXPECT_EQ(tab->card(u"onlineSalesCard"_s)->findChild<QLabel *>(u"onlineSalesNote"_s), nullptr);

    auto orders = container().read(onlineOrdersRepositoryProvider);
    // Puts an order straight into the device's store. Each one gets a delivery time, even the
    // pending one, so its status is what keeps it out of the sum.
    const auto store = [&](const QString &id, const QString &status, double total, const QString &currency) {
        OnlineOrder o;
        o.id = id;
        o.shopId = shopId;
        o.status = orderStatusFromValue(status);
        o.total = total;
        o.currency = currency;
        o.createdAt = clock.now().addSeconds(-600);
        o.deliveredAt = clock.now().addSeconds(-60);
        orders->storeLocally(o);
    };
    store(u"o1"_s, u"delivered"_s, 20000, u"IQD"_s);
    store(u"o2"_s, u"delivered"_s, 10, u"USD"_s);
    store(u"o3"_s, u"pending"_s, 99000, u"IQD"_s);
    // No rate is set for the shop: the application's default dinars per dollar.
    ASSERT_TRUE(settled([&] {
        return valueOf(tab->card(u"onlineSalesCard"_s), u"عدد الطلبات (اليوم)"_s) == u"2"_s;
    }));
    // 20,000 dinars plus 10 dollars at 1,500 dinars each make 35,000. The pending 99,000 is in
    // neither the sum nor the count of 2.
    EXPECT_EQ(valueOf(tab->card(u"onlineSalesCard"_s), u"مبيعات اليوم"_s), u"35,000 د.ع"_s);
    EXPECT_NE(tab->card(u"onlineSalesCard"_s)->findChild<QLabel *>(u"onlineSalesNote"_s), nullptr);
}

TEST_F(DashboardCardsTest, SalesSheetShowsEachSaleFoundOrItsShortIdAndTheOnlineCardNeedsAnOpenSession)
{
    // A sale paid in part: 10,000 of 30,000 in cash and 20,000 still owed. The movement recorded
    // below carries just the cash part and points to the sale by its id.
    Sale sale;
    sale.id = u"sale-000123"_s;
    sale.shopId = shopId;
    sale.totalInPrimaryCurrency = 30000;
    sale.paidInPrimaryCurrency = 10000;
    sale.dueInPrimaryCurrency = 20000;
    // A list of two maps with one key each, the same shape that the payment method text is built
    // from.
    sale.paymentMethods = {{{u"type"_s, u"Cash"_s}}, {{u"type"_s, u"credit"_s}}};
    sale.createdAt = clock.now();
    SaleLocalRecords(cash().localStorage()).saveSale(shopId, sale);
    record(session, T::salePayment, 10000, clock.now(), u"بيع"_s, u"sale-000123"_s);
    // No sale with this id is stored, so its row has to manage with the movement alone.
    record(session, T::salePayment, 4000, clock.now().addSeconds(1), u"بيع"_s, u"unknown-sale-9"_s);
    DashboardSummaryTab *tab = showTab();
    ASSERT_TRUE(settled([&] { return valueOf(tab->card(u"salesCard"_s), u"عدد المعاملات"_s) == u"2"_s; }));
    QTest::mouseClick(tab->card(u"salesCard"_s)->findChild<QPushButton *>(u"salesDetailsButton"_s), Qt::LeftButton);
    // Waits for both titles and not just for the sheet, since the rows may come after the sheet
    // itself.
    ASSERT_TRUE(settled([&] {
        auto *sheet = window->findChild<FormBottomSheet *>();
        return sheet && sheet->findChildren<QLabel *>(u"saleTitle"_s).size() == 2;
    }));
    auto *sheet = window->findChild<FormBottomSheet *>();
    ASSERT_TRUE(sheet->dragHeights().has_value()) << "the sales sheet can be dragged";
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->minimum, 0.5);
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->maximum, 0.9);
    // The id unknown-sale-9 is cut to its first six characters, while the stored sale shows its id
    // in full.
    EXPECT_EQ(labelTexts(sheet, u"saleTitle"_s), (QStringList{u"بيع نقدي #unknow"_s, u"بيع #sale-000123"_s}))
        << "newest first; a sale the device lacks shows its short id";
    // The amount due and the payment methods come from the stored sale; the movement has neither.
    EXPECT_EQ(valueOf(sheet, u"المبلغ المستحق"_s), u"20,000 د.ع"_s);
    EXPECT_EQ(valueOf(sheet, u"طرق الدفع"_s), u"نقدي, آجل"_s);
    sheet->reject();

    // Once the drawer is closed the online card goes with the session.
    CashDrawerSession open = session;
    // Qualified because the fixture has a waitFor of its own that takes a condition, while this
    // one waits for the controller's task.
    norvale::waitFor(container().read(cashDrawerControllerProvider)->closeSession(0));
    // Built by hand with a copy of the session from before the closing and no movements, so it
    // still holds a session when the live one is gone.
    DashboardSummaryTab stale(container(), open, {});
    // The closing reaches the session stream later, and the rebuild must come after that to see
    // that no session is open.
    ASSERT_TRUE(settled([&] { return !container().read(currentSessionStreamProvider)->session().has_value(); }));
    stale.rebuildNow();
    // The online card depends on the live session, not on the copy handed to the tab; the sales
    // card is still built from that copy.
    EXPECT_EQ(stale.card(u"onlineSalesCard"_s), nullptr);
    EXPECT_NE(stale.card(u"salesCard"_s), nullptr);
}

} // namespace
} // namespace norvale::test
