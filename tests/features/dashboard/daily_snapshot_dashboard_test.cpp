// The home page as the application wires it, over one owner's shop on the embedded backend: the
// greeting, the quick actions and cards, the figures, the cash in the drawer, the stock and debt
// alerts, the new-product button by role, and the screenshots.

#include "features/dashboard/presentation/daily_snapshot_dashboard.h"

#include "drawer_screens_machine.h"

#include "core/base/app_error.h"
#include "core/presentation/placeholder_screen.h"
#include "core/routing/navigator.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/clients/application/client_providers.h"
#include "features/dashboard/application/dashboard_controller.h"
#include "features/dashboard/application/expiry_alerts_provider.h"
#include "features/dashboard/presentation/expiry_alerts_widget.h"
#include "features/dashboard/wiring/app_home_page.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "shared/theme/theme_controller.h"
#include "shared/utils/iraqi_formatter.h"

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/data/single_delta_stream.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace norvale::test {
namespace {

// Iraq's wall clock on 11 March 2026.
Timestamp iraqAt(int hour, int minute = 0, int day = 11)
{
    // The hour is first read as if it were UTC, then moved back three hours to the real instant.
    // Noon on 11 March becomes 09:00 UTC, and an hour below 3 lands on 10 March in UTC.
    const QDateTime wall(QDate(2026, 3, day), QTime(hour, minute), Qt::UTC);
    return Timestamp::fromMillis(wall.toMSecsSinceEpoch() - 3 * 3600 * 1000);
}

// Figures and failures a test sets for the controller. They are held through a shared pointer by
// both the test and the controller's reads, so a value changed after the controller is made is
// seen by its next read.
struct FakeFigures {
    QList<Sale> sales;
    QList<InstallmentPayment> payments;
    bool fail = false;
    // Makes the sales read hang, which holds the page in its loading state. It is checked before
    // fail, so with both set the read waits first and throws afterwards.
    bool never = false;
    // Not owned, and null until figuresController() sets it. fakeSales dereferences it when never
    // is set.
    FakeClock *clock = nullptr;
};

// The shop id and the date range are ignored, so a test gets back exactly the sales it set. The
// shared pointer is taken by value so the coroutine's frame keeps the figures alive while it is
// suspended.
QCoro::Task<QList<Sale>> fakeSales(std::shared_ptr<FakeFigures> f, QString, QDateTime, QDateTime)
{
    // The sleep is on the fake clock, so it ends when a test moves that clock on by a day and not
    // with real time.
    if (f->never)
        co_await f->clock->sleep(std::chrono::hours(24));
    if (f->fail)
        throw AppError(u"sales unreadable"_s);
    // A copy: the task takes what it is given.
    QList<Sale> sales = f->sales;
    co_return sales;
}

// Ignores the range as well as fail and never: payments answer at once even when the sales read
// hangs or throws.
QCoro::Task<QList<InstallmentPayment>> fakePayments(std::shared_ptr<FakeFigures> f, QString, Timestamp, Timestamp)
{
    QList<InstallmentPayment> payments = f->payments;
    co_return payments;
}

// Adds the home page to the drawer machine. The usual path is services(), then replacing the one
// service under test, then open(), then looking widgets up by object name with text(), visible()
// and button().
class DailySnapshotDashboardTest : public DrawerScreensMachine {
protected:
    void TearDown() override
    {
        // Clearing a QPointer just forgets the page and deletes nothing. The page itself belongs
        // to the navigator inside the window.
        page.clear();
        DrawerScreensMachine::TearDown();
    }

    // Builds a new set on each call, because open() moves the set into the page. A test changes
    // single fields of the result and leaves the rest as the application wires them.
    DailySnapshotServices services() { return appHomePageServices(container(), table); }

    // A controller over figures the test sets.
    std::shared_ptr<DashboardController> figuresController(std::shared_ptr<FakeFigures> figures)
    {
        // Must come before build(), which starts the reads: a sales read with never set uses this
        // pointer.
        figures->clock = &clock;
        DashboardController::Reads reads;
        // These lambdas are not coroutines themselves. They hand the pointer to a free function
        // that copies it into its own frame, so a suspended read does not depend on the lambda
        // object still existing.
        reads.sales = [figures](QString id, QDateTime a, QDateTime b) { return fakeSales(figures, id, a, b); };
        reads.payments = [figures](QString id, Timestamp a, Timestamp b) { return fakePayments(figures, id, a, b); };
        reads.fallbackRate = 1500;
        auto controller = std::make_shared<DashboardController>(shop.get(), std::move(reads), clock);
        // The controller is built before the page receives it, so the page meets figures that are
        // already loading, loaded or failed.
        controller->build();
        return controller;
    }

    // The page as the main screen's body holds it: the root of a navigator pages are pushed on.
    DailySnapshotDashboard *open(DailySnapshotServices s, int width = 1280, ThemeMode mode = ThemeMode::light,
                                 int height = 1000)
    {
        // Assigning a new window destroys the previous one together with its navigator and page,
        // which are its Qt children. A test may therefore call open() again without a reset, as
        // long as whatever the old page points to still exists at that moment.
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, height);
        // The mode is set and the window followed before the page is created, so the page is built
        // under the theme it will be shown in.
        theme.setMode(mode);
        theme.follow(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        // The navigator is the page's parent and so owns it. The page member is a QPointer and
        // turns null when the window goes.
        page = new DailySnapshotDashboard(std::move(s), navigator);
        navigator->setRoot(page);
        window->show();
        settle(200);
        return page;
    }

    QString text(const QString &name, QWidget *root = nullptr)
    {
        QLabel *label = (root ? root : page.data())->findChild<QLabel *>(name);
        return label ? label->text() : u"<none>"_s;
    }
    bool visible(const QString &name)
    {
        // A widget that was never created counts as not visible. isVisibleTo() asks about the
        // chain up to the page, so the answer does not depend on the window itself being on
        // screen.
        QWidget *w = page->findChild<QWidget *>(name);
        return w && w->isVisibleTo(page);
    }
    QPushButton *button(const QString &name, QWidget *root = nullptr)
    {
        // Returns null when no such button exists. Callers that click the result directly rely on
        // the button being there.
        return (root ? root : page.data())->findChild<QPushButton *>(name);
    }
    void shoot(const QString &name)
    {
        // The folder comes from a macro set by the build. The picture is written and not compared
        // with a reference, so the check fails when saving fails and not when the look changes.
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/dashboard"_s;
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grab().toImage().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // The id is derived from the name, "p_a5" for "a5", so two products in one test need different
    // names. shopId stays unset: a test that saves the product to the local records sets it first.
    Product product(const QString &name, int stock, std::optional<int> threshold = std::nullopt, bool variants = false)
    {
        Product p;
        p.id = u"p_"_s + name;
        p.name = name;
        p.stock = stock;
        p.lowStockThreshold = threshold;
        p.hasVariants = variants;
        p.pricesIqd = {{u"retail"_s, 1000}};
        return p;
    }

    ThemeController theme;
    // Not owned: it lives inside the window and dangles after window.reset() until the next
    // open().
    Navigator *navigator = nullptr;
    QPointer<DailySnapshotDashboard> page;
};

TEST_F(DailySnapshotDashboardTest, TheGreetingFollowsTheHourOfIraqTime)
{
    // The two ends of the day are asked of the static function directly. The cases below go
    // through the clock and the page to test the changes at 12:00 and 17:00.
    EXPECT_EQ(DailySnapshotDashboard::_getGreeting(0), u"صباح الخير"_s);
    EXPECT_EQ(DailySnapshotDashboard::_getGreeting(23), u"مساء النور"_s);
    const struct {
        int hour;
        int minute;
        QString greeting;
    } cases[] = {{11, 59, u"صباح الخير"_s}, {12, 0, u"مساء الخير"_s}, {16, 59, u"مساء الخير"_s}, {17, 0, u"مساء النور"_s}};
    // Each change is tested from both sides. 12:00 in Iraq is 09:00 UTC, so a page that took its
    // hour from UTC would still say good morning and fail here.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hour * 100 + c.minute);
        clock.setNow(iraqAt(c.hour, c.minute));
        open(services());
        EXPECT_EQ(text(u"greetingLabel"_s), c.greeting + u" 👋"_s);
        EXPECT_EQ(text(u"shopNameLabel"_s), u"متجر النور"_s);
    }
}

TEST_F(DailySnapshotDashboardTest, TheNewProductButtonOnlyForOwnersAndManagers)
{
    // The role is matched whatever its letter case, since "Manager" passes, but as a whole, since
    // "Inventory Manager" does not. Having no record is enough for the account that owns the shop,
    // while a record still loading or failed hides the button even there.
    const struct {
        const char *name;
        EmployeeState employee;
        bool ownAccount;
        bool shown;
    } cases[] = {
        {"the owner without a record", EmployeeState::noRecord(), true, true},
        {"a manager", EmployeeState::withRole(u"Manager"_s), false, true},
        {"a cashier", EmployeeState::withRole(u"cashier"_s), false, false},
        {"an inventory manager", EmployeeState::withRole(u"Inventory Manager"_s), false, false},
        {"a record still loading", EmployeeState::loading(), true, false},
        {"a lookup that failed", EmployeeState::failed(), true, false},
        {"no record on an account that does not own the shop", EmployeeState::noRecord(), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ManualEmployeeSource employee(c.employee);
        // Rows that carry a role are set again with ownerUid added, which the table leaves out.
        // Rows without a role keep the state given in the table.
        if (employee.employeeState().roleText)
            employee.setEmployeeState(EmployeeState::withRole(*c.employee.roleText, ownerUid));
        // Both branches spell out the optional type because the conditional operator needs one
        // common type.
        ManualAccountSource account(c.ownAccount ? std::optional<QString>(ownerUid) : std::optional<QString>(u"someone"_s));
        DailySnapshotServices s = services();
        s.employee = &employee;
        s.account = &account;
        open(std::move(s));
        // isVisible() needs the window really shown, which open() has done.
        EXPECT_EQ(page->newProductButton()->isVisible(), c.shown);
        EXPECT_EQ(page->newProductButton()->text(), u"منتج جديد"_s);
        // The loading case goes one step further: when the record arrives on an open page, the
        // button must appear at once, with no reopening and no event loop in between.
        if (!c.shown && c.employee.status == LoadStatus::loading) {
            employee.setEmployeeState(EmployeeState::withRole(u"owner"_s, ownerUid));
            EXPECT_TRUE(page->newProductButton()->isVisible()) << "the record arrived";
        }
        // The services point to employee and account, which are locals of this pass. The page has
        // to be destroyed before they are.
        window.reset();
    }
}

TEST_F(DailySnapshotDashboardTest, TheStockAlertsBoundariesAndNames)
{
    // Without a threshold of its own a product is low at 5 and not at 6. With a threshold of 10,
    // t6 is low at 6. Zero and a negative count both mean out of stock, and var, which has
    // variants, is left out although its own stock is 0. That gives two names on each card.
    auto catalogue = BaseProducts::fixed({product(u"a5"_s, 5), product(u"a6"_s, 6), product(u"t6"_s, 6, 10),
                                          product(u"z0"_s, 0), product(u"neg"_s, -1), product(u"var"_s, 0, {}, true)});
    DailySnapshotServices s = services();
    s.products = catalogue;
    open(std::move(s));
    EXPECT_EQ(text(u"alertTitle"_s, page->findChild<QWidget *>(u"outOfStockCard"_s)), u"خلصت من المخزن (2)"_s);
    EXPECT_EQ(text(u"alertNames"_s, page->findChild<QWidget *>(u"outOfStockCard"_s)), u"z0، neg"_s);
    EXPECT_EQ(text(u"alertTitle"_s, page->findChild<QWidget *>(u"lowStockCard"_s)), u"على وشك تخلص (2)"_s);
    EXPECT_EQ(text(u"alertNames"_s, page->findChild<QWidget *>(u"lowStockCard"_s)), u"a5، t6"_s);
    EXPECT_EQ(text(u"stockAlertsHeading"_s), u"⚠️ تنبيهات المخزون"_s);

    // The catalogue changes under the open page, and the checks follow without waiting, so the
    // cards must be rebuilt within this call. Three names still fit without an ellipsis.
    catalogue->setFixedList({product(u"x1"_s, 0), product(u"x2"_s, 0), product(u"x3"_s, 0)});
    EXPECT_EQ(text(u"alertNames"_s, page->findChild<QWidget *>(u"outOfStockCard"_s)), u"x1، x2، x3"_s);
    // With nothing low the card must be gone from the page's children, not merely hidden.
    EXPECT_EQ(page->findChild<QWidget *>(u"lowStockCard"_s), nullptr);
    // A fourth product is cut from the names and replaced by the ellipsis, while the title still
    // counts all 4.
    catalogue->setFixedList({product(u"x1"_s, 0), product(u"x2"_s, 0), product(u"x3"_s, 0), product(u"x4"_s, 0)});
    EXPECT_EQ(text(u"alertNames"_s, page->findChild<QWidget *>(u"outOfStockCard"_s)), u"x1، x2، x3..."_s);
    EXPECT_EQ(text(u"alertTitle"_s, page->findChild<QWidget *>(u"outOfStockCard"_s)), u"خلصت من المخزن (4)"_s);
    // With no alert left the whole section goes, its heading included.
    catalogue->setFixedList({product(u"ok"_s, 50)});
    EXPECT_FALSE(visible(u"stockAlerts"_s));
}

TEST_F(DailySnapshotDashboardTest, ASearchTypedInTheSellingScreenLeavesTheAlertsWhole)
{
    // Products go through the local records here, not through a fixed list, so the page uses the
    // catalogue the application wires, the one a search could narrow.
    ProductLocalRecords records(*machine.local);
    Product out = product(u"سكر"_s, 0);
    Product low = product(u"رز"_s, 2);
    out.shopId = low.shopId = ownerUid;
    records.saveProduct(ownerUid, out);
    records.saveProduct(ownerUid, low);
    open(services());
    ASSERT_TRUE(waitFor([&] { return page->stockAlerts().outOfStock.count == 1 && page->stockAlerts().lowStock.count == 1; }));
    // The text matches neither product. If the alerts were taken from the searched list, both
    // counts would fall to 0.
    container().read(posSearchQueryProvider)->setText(u"شاي"_s);
    // Gives the search time to take effect. Checking straight away could pass before a narrowed
    // list had arrived.
    settle(300);
    EXPECT_EQ(page->stockAlerts().outOfStock.count, 1);
    EXPECT_EQ(page->stockAlerts().lowStock.count, 1);
    EXPECT_EQ(text(u"alertNames"_s, page->findChild<QWidget *>(u"outOfStockCard"_s)), u"سكر"_s);
}

TEST_F(DailySnapshotDashboardTest, TwoDebtorsShowTheirCountAndCompactTotal)
{
    ClientLocalRecords records(*machine.local);
    Client first = sampleClient();
    first.debtInPrimaryCurrency = 1000;
    records.saveClient(ownerUid, first);
    Client second(ownerUid, u"أم علي"_s, clock);
    // The ids are set by hand so that the saved clients stay separate records.
    second.id = u"c2"_s;
    second.debtInPrimaryCurrency = 2500;
    records.saveClient(ownerUid, second);
    Client clear(ownerUid, u"حسن"_s, clock);
    clear.id = u"c3"_s;
    // A client who owes nothing must not be counted: the card says 2, and the total is 1000 + 2500
    // = 3500.
    clear.debtInPrimaryCurrency = 0;
    records.saveClient(ownerUid, clear);
    open(services());
    ASSERT_TRUE(waitFor([&] { return text(u"debtorsCount"_s) == u"2 زبون عليهم دين"_s; })) << text(u"debtorsCount"_s).toStdString();
    // The expected text uses the page's own formatter, so this checks the sum and not how a
    // compact amount is written.
    EXPECT_EQ(text(u"debtTotal"_s), u"المجموع: "_s + IraqiFormatter::formatIqdCompact(3500));
    EXPECT_EQ(text(u"debtHeading"_s), u"💳 ديون الزبائن"_s);
}

TEST_F(DailySnapshotDashboardTest, TheInstallmentRowOnlyWithAPaymentToday)
{
    auto figures = std::make_shared<FakeFigures>();
    DailySnapshotServices s = services();
    s.dashboard = figuresController(figures);
    open(std::move(s));
    // The sales figure must be there first. Without it, the missing row could simply mean that the
    // figures had not loaded.
    ASSERT_TRUE(visible(u"statSales"_s));
    EXPECT_FALSE(visible(u"installmentRow"_s));
    InstallmentPayment paid;
    paid.amount = 25000;
    paid.paymentDate = clock.now();
    // The first controller shares this object but is not told of the change. A second controller
    // and a new page read the payment from the start.
    figures->payments = {paid};
    window.reset();
    DailySnapshotServices again = services();
    again.dashboard = figuresController(figures);
    open(std::move(again));
    ASSERT_TRUE(visible(u"installmentRow"_s));
    EXPECT_EQ(text(u"statValue"_s, page->findChild<QWidget *>(u"statInstallmentsTotal"_s)),
              IraqiFormatter::formatIqdCompact(25000));
    EXPECT_EQ(text(u"statValue"_s, page->findChild<QWidget *>(u"statInstallmentsCount"_s)), u"1"_s);
    EXPECT_EQ(text(u"statLabel"_s, page->findChild<QWidget *>(u"statInstallmentsTotal"_s)), u"مدفوعات الأقساط اليوم"_s);
}

TEST_F(DailySnapshotDashboardTest, TheCashInTheDrawer)
{
    // No open session: a dash.
    open(services());
    // The drawer's answer arrives through a stream, so the dash is waited for. It means no session
    // is open, unlike the "..." at the end of this test.
    ASSERT_TRUE(waitFor([&] { return text(u"statValue"_s, page->findChild<QWidget *>(u"cashOnHand"_s)) == u"—"_s; }))
        << text(u"statValue"_s, page->findChild<QWidget *>(u"cashOnHand"_s)).toStdString();
    EXPECT_EQ(text(u"statLabel"_s, page->findChild<QWidget *>(u"cashOnHand"_s)), u"نقد بالصندوق"_s);

    // An open session: what the drawer should hold in dinars.
    CashDrawerSession session;
    session.id = u"s1"_s;
    session.shopId = ownerUid;
    session.openedByUserId = ownerUid;
    session.openedAt = clock.now();
    // The amounts differ so that a term left out or given the wrong sign changes the result. In:
    // 10,000 + 50,000 + 5,000 + 2,000 = 67,000. Out: 1,000 + 3,000 + 4,000 + 500 + 1,500 = 10,000.
    // The card shows 57,000.
    session.openingBalanceIqd = 10000;
    session.totalSalesCashIqd = 50000;
    session.totalClientPaymentsIqd = 5000;
    session.totalDepositsIqd = 2000;
    session.totalRefundsIqd = 1000;
    session.totalWithdrawalsIqd = 3000;
    session.totalExpensesIqd = 4000;
    session.totalSalariesIqd = 500;
    session.totalPurchasePaymentsIqd = 1500;
    // Dollars are kept apart: these 40 must not appear in the dinar figure.
    session.totalSalesCashUsd = 40;
    CashDrawerLocalRecords(*machine.local).saveCashDrawerSession(session);
    // The page is destroyed and opened again so that the new one starts with the saved session.
    window.reset();
    open(services());
    EXPECT_TRUE(waitFor([&] { return text(u"statValue"_s, page->findChild<QWidget *>(u"cashOnHand"_s)) == u"57,000 د.ع"_s; }))
        << text(u"statValue"_s, page->findChild<QWidget *>(u"cashOnHand"_s)).toStdString();

    // A session stream that has delivered nothing yet: still looking.
    machine.setOnline(false);
    DailySnapshotServices s = services();
    DeltaStreamContext context{&machine.client->database(), machine.local.get(), &clock};
    // Replaces the session stream with one that has no source of values: the cloud is offline and
    // the local read throws. Session s1 is still in the local records, so showing its 57,000 here
    // would mean the page had gone round the stream.
    s.session = std::make_shared<CurrentSessionStream>(*shop, [context](const QString &) {
        DeltaStreamArgs<CashDrawerSession> args;
        args.label = u"never"_s;
        args.query = CloudQuery::collection(CloudPath::fromSegments({u"nowhere"_s}));
        args.fromDoc = [](const DocumentSnapshot &) -> CashDrawerSession { throw AppError(u"unread"_s); };
        args.loadLocal = []() -> QList<CashDrawerSession> { throw AppError(u"the box is still opening"_s); };
        // The co_return is what makes this lambda a coroutine; it completes without saving
        // anything.
        args.saveLocal = [](QList<CashDrawerSession>, QList<CashDrawerSession>) -> QCoro::Task<void> { co_return; };
        return SingleDeltaStream<CashDrawerSession>::create(context, std::move(args));
    });
    window.reset();
    open(std::move(s));
    EXPECT_EQ(text(u"statValue"_s, page->findChild<QWidget *>(u"cashOnHand"_s)), u"..."_s);
}

TEST_F(DailySnapshotDashboardTest, TheExpiryCardOnlyWhereTheShopTracksExpiry)
{
    // The feature must be a real boolean. QVariant's toBool() would turn the text "true" into
    // true, so the third case fails if the flag is read by conversion alone.
    const struct {
        const char *name;
        QVariantMap features;
        bool card;
    } cases[] = {
        {"no key", {}, false},
        {"false", {{u"expiryTracking"_s, false}}, false},
        {"a text that looks true", {{u"expiryTracking"_s, u"true"_s}}, false},
        {"true", {{u"expiryTracking"_s, true}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ManualShopSource source(ShopState::of(ShopAccess{ownerUid, ownerUid, c.features}));
        DailySnapshotServices s = services();
        s.shop = &source;
        open(std::move(s));
        // Without the feature the widget must not be created at all, which is stricter than being
        // hidden.
        EXPECT_EQ(page->findChild<ExpiryAlertsWidget *>() != nullptr, c.card);
        EXPECT_EQ(visible(u"expiryHolder"_s), c.card);
        // The page goes before source, the local that its services point to.
        window.reset();
    }
}

TEST_F(DailySnapshotDashboardTest, EachActionOpensItsScreenAsANewPage)
{
    // Screens are named by their class as Qt's meta-object reports it, namespace included.
    // Renaming or moving a class means changing its text here.
    const struct {
        QString button;
        const char *screen;
    } cases[] = {
        {u"quickAction_pos"_s, "norvale::PosScreen"},
        {u"quickAction_products"_s, "norvale::UnifiedProductsScreen"},
        {u"quickAction_sales"_s, "norvale::SalesManagementScreen"},
        {u"quickAction_clients"_s, "norvale::ProfessionalClientManagementScreen"},
        {u"newProductButton"_s, "norvale::ProductFormScreen"},
        {u"reportsCard"_s, "norvale::ComprehensiveReportsScreen"},
    };
    // One page serves all the cases, so each pass has to leave the navigator as it found it, at
    // depth 1.
    open(services());
    auto navigation = container().read(navigationProvider);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        QPushButton *b = button(c.button);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        settle(100);
        ASSERT_EQ(navigator->depth(), 2);
        QWidget *top = navigator->topPage();
        // A guarded screen sits inside its guard: the screen is the page or inside it.
        const QList<QWidget *> inside = top->findChildren<QWidget *>();
        const auto isScreen = [&](const QWidget *w) {
            // The name must match exactly. A subclass with its own meta-object would not count as
            // the screen.
            return QString::fromUtf8(w->metaObject()->className()) == QString::fromUtf8(c.screen);
        };
        const bool found = isScreen(top) || std::any_of(inside.cbegin(), inside.cend(), isScreen);
        EXPECT_TRUE(found) << top->metaObject()->className();
        EXPECT_TRUE(navigation->isAtHome()) << "the main screen's body stays on the home page";
        navigator->pop();
        settle(50);
        // An assertion rather than an expectation: with a page left over, each later depth check
        // would be wrong as well.
        ASSERT_EQ(navigator->depth(), 1);
    }
}

TEST_F(DailySnapshotDashboardTest, AScreenNotGivenOpensTheNotAvailablePageUnderItsName)
{
    DailySnapshotServices s = services();
    // Emptying a service is how the page is told that it has no such screen. It then opens a
    // placeholder with the action's title, and the button still works.
    s.pos = {};
    s.clientManagement = {};
    open(std::move(s));
    QTest::mouseClick(button(u"quickAction_pos"_s), Qt::LeftButton);
    // Read right after the click, with no settling, so the page must be pushed within the click
    // itself.
    auto *placeholder = qobject_cast<PlaceholderScreen *>(navigator->topPage());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title(), u"الكاشير"_s);
    QTest::mouseClick(placeholder->backButton(), Qt::LeftButton);
    settle(50);
    EXPECT_EQ(navigator->depth(), 1);
    QTest::mouseClick(button(u"quickAction_clients"_s), Qt::LeftButton);
    placeholder = qobject_cast<PlaceholderScreen *>(navigator->topPage());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title(), u"الزبائن والديون"_s);
}

TEST_F(DailySnapshotDashboardTest, AScreenGoingHomeLeavesItsPage)
{
    open(services());
    QTest::mouseClick(button(u"quickAction_sales"_s), Qt::LeftButton);
    settle(100);
    ASSERT_EQ(navigator->depth(), 2);
    // With a pushed page the navigation already reports being at home, as the test of the actions
    // checks. goHome() must therefore unwind the navigator even though the destination does not
    // change.
    container().read(navigationProvider)->goHome();
    settle(50);
    EXPECT_EQ(navigator->depth(), 1);
}

// Runs the page once for each theme, with a shop that tracks expiry so that the expiry card is in
// the pictures too.
class DailySnapshotDashboardShots : public DailySnapshotDashboardTest,
                                    public ::testing::WithParamInterface<ThemeMode> {
protected:
    QVariantMap shopFeatures() const override { return {{u"expiryTracking"_s, true}}; }
};

TEST_P(DailySnapshotDashboardShots, LoadingDataAndError)
{
    const ThemeMode mode = GetParam();
    const QString name = mode == ThemeMode::dark ? u"dark"_s : u"light"_s;
    // Stock to alert on, a batch about to expire, debtors, a drawer and a day of sales.
    ProductLocalRecords records(*machine.local);
    // Four names, one more than the card lists, so the picture includes the ellipsis.
    const QStringList out{u"سكر الأسرة 5 كغم"_s, u"زيت عباد الشمس"_s, u"معجون طماطم"_s, u"صابون غار"_s};
    for (const QString &n : out) {
        Product p = product(n, 0);
        p.shopId = ownerUid;
        records.saveProduct(ownerUid, p);
    }
    // Stock 3 is low without a threshold. The yogurt below has 8 and is low through its own
    // threshold of 10.
    Product milk = product(u"حليب المراعي"_s, 3);
    milk.shopId = ownerUid;
    // Four days and an hour ahead; the yogurt's date is two days and an hour past. The extra hour
    // keeps both off an exact day boundary.
    milk.expiryDate = clock.now().addSeconds(4 * 86400 + 3600);
    records.saveProduct(ownerUid, milk);
    Product yogurt = product(u"لبن أربيل"_s, 8, 10);
    yogurt.shopId = ownerUid;
    yogurt.expiryDate = clock.now().addSeconds(-2 * 86400 - 3600);
    records.saveProduct(ownerUid, yogurt);
    CashDrawerSession session;
    session.id = u"s1"_s;
    session.shopId = ownerUid;
    session.openedByUserId = ownerUid;
    session.openedAt = clock.now();
    session.openingBalanceIqd = 100000;
    session.totalSalesCashIqd = 1'250'000;
    CashDrawerLocalRecords(*machine.local).saveCashDrawerSession(session);

    auto figures = std::make_shared<FakeFigures>();
    Sale sale;
    sale.id = u"s"_s;
    sale.shopId = ownerUid;
    sale.createdAt = clock.now();
    sale.totalInPrimaryCurrency = 1'725'000;
    // The same sale three times, with one id, is enough here because the fake read returns the
    // list as it stands.
    figures->sales = {sale, sale, sale};
    InstallmentPayment paid;
    paid.amount = 150000;
    paid.paymentDate = clock.now();
    figures->payments.append(paid);
    figures->payments.append(paid);

    // A wide and a narrow layout. Each width gives a loading, a data and an error picture, with
    // names such as data_390_dark.png, so both themes together make 12.
    for (int width : {1280, 390}) {
        const QString size = QString::number(width);
        auto loading = std::make_shared<FakeFigures>();
        // Nothing in this test moves the fake clock, so the sales read stays suspended and the
        // skeleton remains for the picture.
        loading->never = true;
        DailySnapshotServices s = services();
        s.dashboard = figuresController(loading);
        open(std::move(s), width, mode, 1000);
        EXPECT_TRUE(visible(u"summarySkeleton"_s));
        shoot(u"loading_"_s + size + u'_' + name);

        // s was moved from by open(), so it is given a whole new set before it is used again.
        s = services();
        s.dashboard = figuresController(figures);
        // The data page is taller than the other two, and more so at the narrow width, because the
        // picture holds just what fits in the window.
        open(std::move(s), width, mode, width == 390 ? 2000 : 1500);
        // The cards are filled by separate streams. The picture waits for all of them, and for the
        // cash to be something other than "...".
        ASSERT_TRUE(waitFor([&] {
            return visible(u"outOfStockCard"_s) && visible(u"debtCard"_s) && visible(u"expiryAlertsCard"_s)
                   && text(u"statValue"_s, page->findChild<QWidget *>(u"cashOnHand"_s)) != u"..."_s;
        }));
        EXPECT_TRUE(visible(u"installmentRow"_s));
        settle(200);
        shoot(u"data_"_s + size + u'_' + name);

        auto failing = std::make_shared<FakeFigures>();
        failing->fail = true;
        s = services();
        s.dashboard = figuresController(failing);
        open(std::move(s), width, mode, 1000);
        EXPECT_TRUE(visible(u"summaryErrorCard"_s));
        // The card shows a fixed text for the user, not the message of the error thrown by the
        // read.
        EXPECT_EQ(text(u"errorText"_s), u"تأكد من الاتصال بالإنترنت وحاول مرة ثانية"_s);
        shoot(u"error_"_s + size + u'_' + name);
        window.reset();
    }
}

// The generator gives the runs readable names, ending in "light" and "dark", instead of index
// numbers.
INSTANTIATE_TEST_SUITE_P(Themes, DailySnapshotDashboardShots, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto &row) { return row.param == ThemeMode::dark ? "dark" : "light"; });

} // namespace
} // namespace norvale::test
