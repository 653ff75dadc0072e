// The customer hub on the offscreen platform over the embedded backend: its six pages and their
// states, the buyers found by phone, and the payment it offers (or the notice it shows instead).

#include "features/clients/client_screens_fixture.h"

#include "features/clients/presentation/customer_hub_screen.h"
#include "features/clients/presentation/quick_client_payment_dialog.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "core/services/local_storage_service_provider.h"
#include "features/online_store/data/buyer_profile_repository.h"
#include "features/sales/data/sales_repository.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "features/clients/data/client_local_records.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Turns a plain value into a task that finishes without waiting. The value is taken by copy or
// move into the coroutine, so it doesn't depend on the caller's variable.
template<typename T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

// Collects label texts only; the wording on buttons, tabs or bars has to be checked on those
// widgets.
QStringList textsIn(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        // Asks whether the label would show if its window did, so it works for a window not on
        // screen yet. Labels on a tab page that isn't current count as hidden, which is why page()
        // switches to the page first.
        if (label->isVisibleTo(widget->window()) && !label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

// The remaining amount is derived: 1,000,000 with 200,000 down and 300,000 paid leaves 500,000.
// The count is fixed at 3 of 10 instalments and isn't worked out from the paid amount.
InstallmentPlan planOf(double total, double down, double paid, InstallmentStatus status, int late = 0)
{
    InstallmentPlan plan = InstallmentPlan::fromMap({{u"shopId"_s, u"owner1"_s}, {u"clientId"_s, u"c1"_s},
                                                     {u"totalAmount"_s, total}, {u"downPayment"_s, down},
                                                     {u"paidAmount"_s, paid},
                                                     {u"remainingAmount"_s, total - down - paid},
                                                     {u"numberOfInstallments"_s, 10}, {u"paidInstallments"_s, 3}},
                                                    u"p1"_s);
    // Set after the map is read, so the caller's status and overdue count win over whatever
    // fromMap derived.
    plan.status = status;
    plan.overdueInstallments = late;
    return plan;
}

// Due and refunded are independent inputs, so a refund may exceed the debt. An empty list of lines
// gives a sale without items.
Sale saleOf(const QDateTime &at, double total, double due, double refunded, QList<std::pair<QString, double>> lines)
{
    SaleInput input;
    input.shopId = u"owner1"_s;
    input.employeeId = u"owner1"_s;
    input.createdAt = at;
    input.clientId = u"c1"_s;
    input.totalInPrimaryCurrency = total;
    input.finalTotalAmount = total;
    input.dueInPrimaryCurrency = due;
    for (const auto &[name, quantity] : lines) {
        CartItem item;
        item.productId = name;
        item.name = name;
        item.quantity = quantity;
        input.items.append(item);
    }
    Sale sale = Sale::forController(input);
    // The refund is laid on a copy of the finished sale, since the input above is filled without
    // one.
    return sale.copyWith(SaleChanges{.refundedInPrimaryCurrency = refunded});
}

// Feeds the hub with answers held in the fields below, except for the buyers, who come from a real
// repository over the embedded cloud. This lets a test choose what a page loads without going
// through the other repositories.
class CustomerHubScreenTest : public ClientScreensFixture {
protected:
    // The lambdas read the fields when a page asks, not when the hub is made. A test may therefore
    // still change a field after opening the hub, as long as that page hasn't loaded.
    CustomerHubScreen::Services services()
    {
        CustomerHubScreen::Services s;
        s.plans = [this](QString, QString) { return ready(plans); };
        s.hasActivePlans = [this](QString, QString) { return ready(activePlan); };
        s.sales = [this](QString, QString) { return ready(sales); };
        s.buyers = [this](QString shopId) { return buyerRepository->getAllBuyers(shopId); };
        s.loyalty = [this](QString, QString) { return ready(loyalty); };
        // Stands in for opening the statement: it notes whose statement was asked for, so a test
        // can check the click without a second window.
        s.accountStatement = [this](CustomerHubScreen *, const Client &c) { statementFor = c.name; };
        return s;
    }
    CustomerHubScreen *openHub(const Client &client)
    {
        // The window is passed as the parent and takes over the hub under Qt's ownership rules, so
        // tests keep the bare pointer and don't delete it.
        auto *hub = new CustomerHubScreen(client, [this](const Client &c) { editedName = c.name; }, services(),
                                          container, &window);
        hub->resize(window.size());
        hub->show();
        return hub;
    }
    // Shows the page and waits for its load.
    QWidget *page(CustomerHubScreen *hub, int index)
    {
        hub->tabs()->setCurrentIndex(index);
        QWidget *shownPage = hub->tabs()->widget(index);
        // A page that isn't a LoadingTab gives a null cast and counts as ready at once.
        until([&] {
            auto *loading = qobject_cast<LoadingTab *>(shownPage);
            return !loading || !loading->isLoading();
        });
        // Lets events still queued after the load, such as layout and paint requests, run before
        // texts are read or a picture is taken.
        QCoreApplication::processEvents();
        return shownPage;
    }
    // Writes the buyer straight into the cloud. A larger age, in seconds, makes the profile older.
    void putBuyer(const QString &uid, const QString &name, const QString &phone, const QString &linkedTo, int age)
    {
        // The address contains the buyer's name, so a test can tell whose address is on the page.
        const QVariantMap fields{{u"name"_s, name},
                                 {u"phone"_s, phone},
                                 {u"defaultAddress"_s, QString(u"عنوان "_s + name)},
                                 {u"linkedClientId"_s, linkedTo},
                                 {u"updatedAt"_s, QVariant::fromValue(till->machine.clock.now().addSeconds(-age))}};
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"buyers"_s, uid}), fields));
    }

    void SetUp() override
    {
        // The base set-up must come first, because the repository below is built on the till's
        // database.
        ClientScreensFixture::SetUp();
        buyerRepository = std::make_unique<BuyerProfileRepository>(till->machine.database);
    }

    std::unique_ptr<BuyerProfileRepository> buyerRepository;
    // Left alone, these fields mean no plans, no sales and no loyalty account, which is what the
    // empty-page test shows.
    QList<InstallmentPlan> plans;
    bool activePlan = false;
    QList<Sale> sales;
    std::optional<LoyaltyAccount> loyalty;
    QString statementFor;
    QString editedName;
};

// Numbers are compared as whole numbers after normalising, not by their last digits, so that a
// short or partial number can't bring up someone else's profile.
TEST(CustomerHubPhoneMatchTest, OnlyTheSameNumberMatches)
{
    auto buyer = [](QString phone) {
        BuyerProfile b;
        // Copied before the next line moves the string away; swapping the two would leave the uid
        // without its text.
        b.uid = phone;
        b.phone = std::move(phone);
        return b;
    };
    const QList<BuyerProfile> buyers{buyer(u"+964 770 123 4567"_s), buyer(u"4567"_s), buyer(u"07801234567"_s),
                                     buyer(u"abc"_s), buyer(u"0770-123-4567"_s), buyer(u""_s)};
    struct Row {
        QString clientPhone;
        QStringList matched;
    };
    // The country code, the leading zero, spaces, dashes and Arabic digits make no difference, so
    // both spellings of 770 123 4567 match. 4567 finds just the buyer with exactly that number,
    // 1234567 finds nobody, and a phone without digits doesn't match the buyers whose own phone
    // has none.
    const Row rows[] = {
        {u"0770 123 4567"_s, {u"+964 770 123 4567"_s, u"0770-123-4567"_s}},
        {u"٠٧٧٠١٢٣٤٥٦٧"_s, {u"+964 770 123 4567"_s, u"0770-123-4567"_s}},
        {u"4567"_s, {u"4567"_s}},
        {u"letters only"_s, {}},
        {u"1234567"_s, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.clientPhone.toStdString());
        QStringList matched;
        // The matches come back in the order of the buyers' list, which the comparison below
        // depends on.
        for (const BuyerProfile &b : OnlineTab::_findBuyersByPhone(buyers, row.clientPhone))
            matched.append(b.uid);
        EXPECT_EQ(matched, row.matched);
    }
}

TEST(CustomerHubPartsTest, PlanBarsAndQuantities)
{
    // The down payment counts as progress: 200,000 and 300,000 out of 1,000,000 make 0.5.
    EXPECT_DOUBLE_EQ(PlanCard::progressOf(planOf(1'000'000, 200'000, 300'000, InstallmentStatus::active)), 0.5);
    // A plan with total 0 gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(PlanCard::progressOf(planOf(0, 0, 0, InstallmentStatus::active)), 0);
    // 80 down and 80 paid against 100 would be 1.6; the result is capped at 1 so that the bar
    // can't overflow.
    EXPECT_DOUBLE_EQ(PlanCard::progressOf(planOf(100, 80, 80, InstallmentStatus::completed)), 1);
    // Whole quantities lose their decimals, and fractions keep only the digits they need.
    EXPECT_EQ(PurchasesTab::quantityText(3.0), u"× 3"_s);
    EXPECT_EQ(PurchasesTab::quantityText(0.25), u"× 0.25"_s);
    EXPECT_EQ(PurchasesTab::quantityText(1.5), u"× 1.5"_s);
}

// Walks through the pages in tab order over one client whose records are chosen so that each page
// has something to tell apart.
TEST_F(CustomerHubScreenTest, TheSixPagesShowTheClientsRecords)
{
    till->machine.setOnline(true);
    Client sara = seed(u"c1"_s, u"سارة"_s, 25000, u"7701234567"_s);
    sara.initialDebtInPrimaryCurrency = 5000;
    sara.clientType = ClientType::vip;
    sara.address = u"الكرادة"_s;
    // The fields were changed after seeding, so the client is saved again; the hub is opened with
    // this same object.
    ClientLocalRecords(*till->machine.local).saveClient(kShop, sara);
    plans = {planOf(1'000'000, 200'000, 300'000, InstallmentStatus::active, 2)};
    // 09:00 UTC is noon in Iraq, which is why the purchase dates below end in 12:00.
    const QDateTime day = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    // Listed out of date order on purpose, as the page must sort them. The debts left are 50,000
    // less a 50,000 refund, 30,000 without a refund, and 50,000 less 60,000, so just the middle
    // one still owes anything.
    sales = {saleOf(day, 80000, 50000, 50000, {{u"مروحة"_s, 3.0}}),
             saleOf(day.addDays(2), 40000, 30000, 0, {{u"رز"_s, 0.25}}),
             saleOf(day.addDays(1), 60000, 50000, 60000, {})};
    LoyaltyAccount points;
    points.currentPoints = 1200;
    points.lifetimePoints = 1500;
    points.redeemedPoints = 300;
    loyalty = points;
    // The first and third buyer have the client's number in different spellings, but only the
    // first is linked to c1. The second shares nothing but the last four digits.
    putBuyer(u"b1"_s, u"زينب"_s, u"+964 770 123 4567"_s, u"c1"_s, 10);
    putBuyer(u"b2"_s, u"حسن"_s, u"4567"_s, u"c9"_s, 20);
    putBuyer(u"b3"_s, u"علي"_s, u"07701234567"_s, u"c9"_s, 30);

    CustomerHubScreen *hub = openHub(sara);
    ASSERT_EQ(hub->tabs()->count(), 6);
    const QStringList labels{u"معلومات"_s, u"الحساب"_s, u"الأقساط"_s, u"المشتريات"_s, u"الأونلاين"_s, u"الولاء"_s};
    // Only the end of each tab's text is compared, so something in front of the label doesn't
    // matter.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(hub->tabs()->tabText(i).endsWith(labels[i])) << i;
    EXPECT_EQ(hub->titleLabel()->text(), u"سارة"_s);

    QWidget *info = page(hub, 0);
    const QStringList infoTexts = textsIn(info);
    for (const QString &t : {u"الاسم:"_s, u"سارة"_s, u"مميز"_s, u"7701234567"_s, u"الكرادة"_s})
        EXPECT_TRUE(infoTexts.contains(t)) << t.toStdString();
    EXPECT_FALSE(infoTexts.contains(u"البريد:"_s));
    screenshot(hub, u"customer_hub_info"_s);

    QWidget *account = page(hub, 1);
    EXPECT_TRUE(textsIn(account).contains(u"الرصيد الحالي عليه"_s));
    EXPECT_TRUE(textsIn(account).contains(u"25,000 د.ع"_s));
    EXPECT_TRUE(textsIn(account).contains(u"الدين الافتتاحي: 5,000 د.ع"_s));
    QTest::mouseClick(account->findChild<QPushButton *>(u"statementButton"_s), Qt::LeftButton);
    EXPECT_EQ(statementFor, u"سارة"_s);
    screenshot(hub, u"customer_hub_account"_s);

    QWidget *installments = page(hub, 2);
    const QList<PlanCard *> cards = installments->findChildren<PlanCard *>();
    ASSERT_EQ(cards.size(), 1);
    // The bar works in thousandths: progress 0.5 becomes 500.
    EXPECT_EQ(cards[0]->findChild<QProgressBar *>()->value(), 500);
    EXPECT_TRUE(textsIn(installments).contains(u"500,000 د.ع"_s));
    EXPECT_TRUE(textsIn(installments).contains(u"3/10"_s));
    EXPECT_TRUE(textsIn(installments).contains(u"2 قسط متأخر"_s));
    screenshot(hub, u"customer_hub_installments"_s);

    QWidget *purchases = page(hub, 3);
    QStringList dates;
    for (const QLabel *l : purchases->findChildren<QLabel *>(u"saleDate"_s))
        dates.append(l->text());
    // Newest first, although the sales were supplied as 1, 3 and 2 March.
    EXPECT_EQ(dates, (QStringList{u"2026/03/03 – 12:00"_s, u"2026/03/02 – 12:00"_s, u"2026/03/01 – 12:00"_s}));
    const QList<QLabel *> pills = purchases->findChildren<QLabel *>(u"debtPill"_s);
    // One pill for the sale that still owes 30,000. The other two carry the settled mark,
    // including the one refunded beyond its debt, which must not show a negative amount.
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0]->text(), u"دين: 30,000 د.ع"_s);
    EXPECT_EQ(purchases->findChildren<QLabel *>(u"settledCheck"_s).size(), 2);
    EXPECT_TRUE(textsIn(purchases).contains(u"× 3"_s));
    EXPECT_TRUE(textsIn(purchases).contains(u"× 0.25"_s));
    screenshot(hub, u"customer_hub_purchases"_s);

    QWidget *online = page(hub, 4);
    const QStringList onlineTexts = textsIn(online);
    EXPECT_TRUE(onlineTexts.contains(u"زينب"_s));
    EXPECT_TRUE(onlineTexts.contains(u"مرتبط"_s));
    EXPECT_TRUE(onlineTexts.contains(u"علي"_s));
    // The third buyer matches by phone but belongs to client c9, so the page shows them as not
    // linked to this one.
    EXPECT_TRUE(onlineTexts.contains(u"غير مرتبط"_s));
    // The buyer with only the last digits is someone else: neither their name nor address shows.
    EXPECT_FALSE(onlineTexts.contains(u"حسن"_s));
    EXPECT_FALSE(onlineTexts.contains(u"عنوان حسن"_s));
    screenshot(hub, u"customer_hub_online"_s);

    QWidget *loyaltyPage = page(hub, 5);
    // Points are plain numbers without digit grouping, unlike the amounts of money on the other
    // pages.
    for (const QString &t : {u"نقاط الولاء"_s, u"1200"_s, u"1500"_s, u"300"_s})
        EXPECT_TRUE(textsIn(loyaltyPage).contains(t)) << t.toStdString();
    screenshot(hub, u"customer_hub_loyalty"_s);
}

// Covers the pages with nothing to list, a buyers' read that the cloud refuses, and a client
// without an id or a phone.
TEST_F(CustomerHubScreenTest, EmptyMissingAndRefusedPagesSaySo)
{
    const Client clean = seed(u"c2"_s, u"هدى"_s, -500, u"letters"_s);
    Machine stranger(cloud, u"stranger"_s);
    // Buyers are now read under an account that doesn't own the shop, so the online page gets a
    // refusal. The swap reaches the hub because the service looks up the repository at the time of
    // the call.
    buyerRepository = std::make_unique<BuyerProfileRepository>(stranger.database);
    CustomerHubScreen *hub = openHub(clean);
    EXPECT_TRUE(textsIn(page(hub, 1)).contains(u"الحساب نظيف"_s));
    // The client's balance is -500, yet the page shows a clean account with zero and doesn't print
    // the negative figure.
    EXPECT_TRUE(textsIn(page(hub, 1)).contains(u"٠ د.ع"_s));
    EXPECT_TRUE(textsIn(page(hub, 2)).contains(u"ما عنده أي خطة أقساط"_s));
    EXPECT_TRUE(textsIn(page(hub, 3)).contains(u"ما اشترى شي بعد"_s));
    // The phone holds only letters, but it is present, so the page does ask for the buyers and
    // reports the refusal, not a missing number.
    EXPECT_TRUE(textsIn(page(hub, 4)).contains(u"المتجر الأونلاين غير مفعّل أو الصلاحيات غير كافية."_s));
    screenshot(hub, u"customer_hub_online_refused"_s);
    EXPECT_TRUE(textsIn(page(hub, 5)).contains(u"ما عنده حساب ولاء"_s));

    Client noId = clean;
    noId.id.reset();
    noId.phoneNumber.reset();
    CustomerHubScreen *bare = openHub(noId);
    // Plans, purchases and loyalty are looked up by the client's id, so without one they show a
    // notice. The online page works from the phone and has its own text for a missing one.
    for (int i : {2, 3, 5})
        EXPECT_TRUE(textsIn(page(bare, i)).contains(u"لا يوجد معرف عميل"_s)) << i;
    EXPECT_TRUE(textsIn(page(bare, 4)).contains(u"ما تقدر تربطه بحساب أونلاين بدون رقم هاتف. حدّث بياناته أول."_s));
}

// Someone paying off an active plan must not record a general payment from here, so the button
// leads to a notice instead.
TEST_F(CustomerHubScreenTest, AClientWithAnActivePlanGetsTheNoticeInsteadOfThePayment)
{
    const Client sara = seed(u"c1"_s, u"سارة"_s, 25000);
    activePlan = true;
    CustomerHubScreen *hub = openHub(sara);
    QTest::mouseClick(page(hub, 1)->findChild<QPushButton *>(u"payButton"_s), Qt::LeftButton);
    QDialog *notice = nullptr;
    // The plan check is an asynchronous call, so the dialog appears some time after the click and
    // has to be waited for.
    ASSERT_TRUE(until([&] { return (notice = hub->findChild<QDialog *>(u"installmentRedirect"_s)) != nullptr; }));
    EXPECT_TRUE(textsIn(notice).contains(u"الزبون سارة عنده خطة تقسيط نشطة."_s));
    // Checked once the notice is up, when the choice between the two dialogs has been made.
    EXPECT_EQ(hub->findChild<QuickClientPaymentDialog *>(), nullptr);
    screenshot(notice, u"customer_hub_installment_notice"_s);
}

// The dialog must follow the live client while it is open; otherwise its limit would still allow
// paying the part already settled elsewhere.
TEST_F(CustomerHubScreenTest, APaymentMadeElsewhereLowersTheHubsPanelAndCap)
{
    // The drawer session is opened before a payment is recorded below.
    till->run(till->cash.openSession(kShop, kShop, 0));
    const Client sara = seed(u"c1"_s, u"سارة"_s, 25000);
    CustomerHubScreen *hub = openHub(sara);
    QTest::mouseClick(page(hub, 1)->findChild<QPushButton *>(u"payButton"_s), Qt::LeftButton);
    QuickClientPaymentDialog *dialog = nullptr;
    ASSERT_TRUE(until([&] { return (dialog = hub->findChild<QuickClientPaymentDialog *>()) != nullptr; }));
    EXPECT_EQ(dialog->submitButton()->text(), u"سجّل الدفعة"_s);
    // Goes through the controller and past the open dialog, as a payment from another screen
    // would: 25,000 less 10,000 leaves 15,000.
    till->run(controller->recordPayment(u"c1"_s, std::nullopt, 10000));
    ASSERT_TRUE(until([&] { return dialog->debtLabel()->text() == u"15,000 د.ع"_s; }));
    // The label and the cap are checked separately, since a refreshed label alone wouldn't limit
    // the amount that can be entered.
    EXPECT_EQ(dialog->debtCap(), 15000);
    // The account page follows the live client too.
    EXPECT_TRUE(textsIn(page(hub, 1)).contains(u"15,000 د.ع"_s));
    screenshot(dialog, u"customer_hub_payment_dialog"_s);
}

// Uses the real statement opener in place of the recording stub, so the way from the button
// through the container's providers to the sheet is covered.
TEST_F(CustomerHubScreenTest, TheAccountPageOpensTheClientsStatementSheet)
{
    Machine &m = till->machine;
    // The overrides come before the click, so the opener finds the till's own storage and
    // repositories when it asks the container for them.
    container.overrideWithValue(localStorageServiceProvider, borrowed(*m.local));
    container.overrideWithValue(salesRepositoryProvider,
                                std::make_shared<SalesRepository>(m.database, *m.local, *m.sync, nullptr,
                                                                  RepositoryEnvironment{&m.clock, &m.connectivity}));
    container.overrideWithValue(cashMovementRepositoryProvider, till->movements);
    const Client sara = seed(u"c1"_s, u"سارة"_s, 25000);
    // Starts from the usual canned services and replaces just the statement entry.
    CustomerHubScreen::Services s = services();
    s.accountStatement = CustomerHubScreen::Services::statementOpener(container);
    // Built by hand because openHub() passes the stock services. The edit callback is left empty,
    // as nothing here edits the client.
    auto *hub = new CustomerHubScreen(sara, {}, std::move(s), container, &window);
    hub->resize(window.size());
    hub->show();
    QTest::mouseClick(page(hub, 1)->findChild<QPushButton *>(u"statementButton"_s), Qt::LeftButton);
    FormBottomSheet *sheet = nullptr;
    ASSERT_TRUE(until([&] { return (sheet = shown<FormBottomSheet>()) != nullptr; }));
    // The texts are joined first because the name may be part of a longer label, and contains() on
    // a string list matches whole entries only.
    EXPECT_TRUE(textsIn(sheet).join(u'|').contains(u"سارة"_s));
    screenshot(sheet, u"customer_hub_statement"_s);
}

} // namespace
} // namespace norvale::test
