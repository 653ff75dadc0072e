// A week and a month of a shop on the embedded backend, made through the application's own operations where
// they exist (sales by completeSale, returns through the return controller, a void) and fixture
// documents for the rest, sent to the cloud by the sync engine; its general ledger is then checked
// by an independent double-entry engine: hledger.

#include "features/returns/return_fixture.h"

#include "core/cloud/cloud_value.h"
#include "features/deposits/application/owner_transaction_service.h"
#include "features/deposits/data/owner_transaction_repository.h"
#include "features/expenses/application/expense_service.h"
#include "features/expenses/data/expense_repository.h"
#include "features/reports/application/general_ledger_controller.h"
#include "features/reports/application/ledger_sources.h"
#include "features/reports/application/trial_balance_controller.h"
#include "features/reports/ledger_harness.h"
#include "features/reports/domain/standard_accounts.h"
#include "features/reports/data/report_cache_service.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Plays a shop's trading on a fake clock, sends it to the cloud, builds the general ledger from
// there and has a second program add up the same lines. Tills work offline and queue their
// records, so a settle must come before a ledger is asked for; fixture documents go to the cloud
// directly. The ledger is then written as journal text, which hledger checks and totals, and its
// balances are compared with the application's account by account. The month's test does the same
// for the trial balance, whose postings are gathered separately. The void test needs no hledger
// and compares two ledgers of one period.
constexpr auto kDay = std::chrono::hours(24);

class GeneralLedgerJourneyTest : public ReturnFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the cloud and the clock used below come from it.
        ReturnFixture::SetUp();
        owned = std::make_unique<ReturnTill>(cloud, kShop);
        cache = std::make_shared<ReportCacheService>(*till().machine.local, clock);
        GeneralLedgerController::Services s;
        // The deleter does nothing: the fixture owns the database and the clock, and these
        // pointers merely lend them to the controller.
        s.database = std::shared_ptr<CloudDatabase>(&cloud.trusted(), [](CloudDatabase *) {});
        s.cache = cache;
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        // A fixed rate keeps the results repeatable; trialBalancePostings uses the same 1500.
        s.currentRate = [] { return std::optional<double>(1500); };
        ledgerController = std::make_unique<GeneralLedgerController>(std::move(s));
    }

    // Drives the run to its end on the fake clock and returns the final state's ledger. A failure
    // is reported through the error check, and an empty ledger comes back so that callers have
    // something to read.
    GeneralLedger ledger(Timestamp start, Timestamp end)
    {
        drive(ledgerController->generateLedger(kShop, start, end), clock);
        const GeneralLedgerState &s = ledgerController->state();
        EXPECT_FALSE(s.error) << s.error.value_or(QString()).toStdString();
        return s.ledger.value_or(GeneralLedger{});
    }

    Sale sell(SaleCompletionRequest r)
    {
        const std::optional<Sale> sale = till().complete(std::move(r));
        EXPECT_TRUE(sale);
        // Read back from the till's storage instead of using the returned object, so callers hold
        // the sale as it was saved.
        return sale ? storedSale(till(), *sale->id) : Sale{};
    }
    void giveBack(const Sale &sale, double quantity)
    {
        // The original sale must be set before a quantity can be given for one of its lines. It is
        // read again, so the return starts from what the till holds now; the line returned is the
        // sale's first.
        till().returnController->setOriginalSale(storedSale(till(), *sale.id));
        till().returnController->updateReturnQuantity(sale.items[0], quantity);
        // A failed assertion leaves this helper but not the calling test, which carries on with
        // its next step.
        ASSERT_TRUE(till().process()) << till().returnController->state().error.value_or(QString()).toStdString();
    }
    void fixture(const QString &collection, const QString &id, QVariantMap data)
    {
        // The document is dated at the clock's present moment, replacing any createdAt the caller
        // passed, so the clock must already stand inside the period under test.
        data.insert(u"createdAt"_s, QVariant::fromValue(clock.now()));
        norvale::waitFor(cloud.trusted().set(shopPath({collection, id}), data));
    }

    ReturnTill &till() { return *owned; }
    // A product of the given price with 20 in stock on a layer at 1000.
    void priced(const QString &id, double price)
    {
        product(till(), id, 20);
        Product p = *ProductLocalRecords(*till().machine.local).getProduct(kShop, id);
        // Replaces the whole price map, so retail is the one price the product has afterwards.
        p.pricesIqd = {{u"retail"_s, price}};
        ProductLocalRecords(*till().machine.local).saveProduct(kShop, p);
    }
    // The till's catalogue and clients as the cloud holds them too.
    void mirror()
    {
        for (const Product &p : ProductLocalRecords(*till().machine.local).getAllProducts(kShop))
            norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, *p.id}), p.toFirestore()));
        // Cost layers are stored beneath their product, so the path needs the product's id as well
        // as the layer's own.
        for (const CostLayer &l : InventoryLocalRecords(*till().machine.local).getAllCostLayers(kShop))
            norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, l.productId, u"cost_layers"_s, *l.id}),
                                                 l.toFirestore()));
        for (const Client &c : ClientLocalRecords(*till().machine.local).getAllClients(kShop))
            norvale::waitFor(cloud.trusted().set(shopPath({u"clients"_s, *c.id}), c.toFirestore()));
    }
    // The till's queue drained to the cloud.
    void settle()
    {
        // Online just long enough to drain the queue; going back offline makes the next operations
        // queue again until the following settle.
        till().machine.setOnline(true);
        ASSERT_TRUE(till().synced());
        till().machine.setOnline(false);
    }

    // Members are destroyed in reverse order, so the controller and the cache go before the till
    // whose local storage the cache was built on.
    std::unique_ptr<ReturnTill> owned;
    std::shared_ptr<ReportCacheService> cache;
    std::unique_ptr<GeneralLedgerController> ledgerController;
};

QString amountText(double amount)
{
    // Fixed notation with two decimals: 1000000 becomes 1000000.00, where Qt's default format
    // would give 1e+06.
    return QString::number(amount, 'f', 2);
}

// The ledger as a journal: one transaction per source document, one posting per line, accounts
// named by code, debits positive and credits negative.
QString journalOf(const GeneralLedger &ledger)
{
    // Turns the ledger's grouping by account into one by document. The pointers lead into the
    // ledger passed in, so they hold while this function runs. An entry without a source is filed
    // under its own id.
    QMap<QString, QList<std::pair<QString, const LedgerEntry *>>> bySource;
    for (const LedgerAccount &a : ledger.accounts) {
        for (const LedgerEntry &e : a.entries)
            bySource[e.sourceId.value_or(e.id)].append({a.accountCode, &e});
    }
    QString out;
    QTextStream s(&out);
    for (auto it = bySource.cbegin(); it != bySource.cend(); ++it) {
        // A transaction has one date, taken from the first posting in the group and counted as a
        // day in Iraq, the same way the month's test computes its query dates.
        const QDate day = ShopDateUtils::iraqDate(it->first().second->date.toDateTime());
        s << day.toString(u"yyyy-MM-dd"_s) << u" "_s << it.key() << u"\n"_s;
        // A debit of 5000 is written as 5000.00 and a credit of 5000 as -5000.00, so a balanced
        // document adds up to zero. The account needs at least two spaces after it, or hledger
        // would read the amount as part of the name.
        for (const auto &[code, e] : *it)
            s << u"    "_s << code << u"    "_s << amountText(e->debit - e->credit) << u"\n"_s;
        s << u"\n"_s;
    }
    return out;
}

bool rowOfCode(const TrialBalance &tb, const QString &code)
{
    return std::any_of(tb.entries.cbegin(), tb.entries.cend(), [&](const TrialBalanceEntry &e) { return e.accountCode == code; });
}

// Wraps the command-line program for one journal file. The program path is empty when nothing is
// installed, which the tests check first. The member order matters, because the month's test fills
// both by position.
struct Hledger {
    QString program = QStandardPaths::findExecutable(u"hledger"_s);
    QString journal;

    // The command's output; fails the test when it does not end with 0.
    QString run(const QStringList &arguments)
    {
        QProcess p;
        // The journal is named explicitly, so a default journal of the user running the test plays
        // no part.
        p.start(program, QStringList{u"-f"_s, journal} + arguments);
        // Waits up to a minute. These checks record a failure without stopping, so the caller
        // still receives whatever was printed.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << QString::fromUtf8(p.readAllStandardError()).toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Account to balance, "total" included.
    QMap<QString, double> balances(const QStringList &arguments)
    {
        QMap<QString, double> out;
        const QStringList lines = run(QStringList{u"bal"_s, u"-O"_s, u"csv"_s} + arguments).split(u'\n', Qt::SkipEmptyParts);
        // The first row holds the column titles. A row such as "1000","2500.00" becomes 1000 to
        // 2500; splitting at commas works because neither the codes nor the amounts contain one.
        for (const QString &line : lines.mid(1)) {
            QStringList cells = line.split(u',');
            if (cells.size() == 2)
                out.insert(cells[0].remove(u'"'), QString(cells[1]).remove(u'"').toDouble());
        }
        return out;
    }
};

TEST_F(GeneralLedgerJourneyTest, AWeekOfTheShopBalancesInAnIndependentDoubleEntryEngine)
{
    Hledger hledger;
    if (hledger.program.isEmpty())
        GTEST_SKIP() << "skipped: hledger is not installed (scripts/setup installs Debian's hledger)";

    // Taken before the first operation, so the whole week lies within the period.
    const Timestamp weekStart = clock.now();
    till().machine.setOnline(false);
    priced(u"P"_s, 2500);
    client(till(), u"C1"_s);
    openSession(till());
    mirror();

    clock.advance(std::chrono::hours(2));
    const Sale cash = sell(request({line(u"P"_s, 2)}, 5000, 5000, {payment(u"cash"_s, 5000)}));
    clock.advance(kDay);
    // Four pieces at 2500 make 10000, split between 6000 in cash and 4000 by card.
    const Sale mixed = sell(request({line(u"P"_s, 4)}, 10000, 10000, {payment(u"cash"_s, 6000), payment(u"card"_s, 4000)}));
    clock.advance(kDay);
    // Nothing is paid, so the 5000 stays owed by the client until one of the two pieces comes back
    // below.
    const Sale credit = sell(request({line(u"P"_s, 2)}, 5000, 0, {}, u"C1"_s));
    settle();
    clock.advance(kDay);
    giveBack(cash, 1);
    clock.advance(kDay);
    giveBack(credit, 1);
    settle();

    clock.advance(kDay);
    fixture(u"online_orders"_s, u"O1"_s,
            {{u"status"_s, u"delivered"_s}, {u"paymentMethod"_s, u"cash_on_delivery"_s}, {u"total"_s, 12000},
             {u"costInPrimaryCurrency"_s, 7000}, {u"orderNumber"_s, qint64(1001)}, {u"currency"_s, u"IQD"_s}});
    fixture(u"online_orders"_s, u"O2"_s,
            {{u"status"_s, u"delivered"_s}, {u"paymentMethod"_s, u"bank_transfer"_s}, {u"total"_s, 8000},
             {u"costInPrimaryCurrency"_s, 5000}, {u"orderNumber"_s, qint64(1002)}, {u"currency"_s, u"IQD"_s}});
    // Accepted but not delivered, so this order must leave no lines in the ledger; that is
    // asserted below.
    fixture(u"online_orders"_s, u"O3"_s,
            {{u"status"_s, u"accepted"_s}, {u"paymentMethod"_s, u"online"_s}, {u"total"_s, 9000},
             {u"orderNumber"_s, qint64(1003)}});
    // A refund with no settlement. It is expected to lower what clients owe by 1000 and the cost
    // of goods by 500.
    fixture(u"returns"_s, u"R-none"_s,
            {{u"refundAmountInPrimaryCurrency"_s, 1000}, {u"refundSettlement"_s, u"none"_s},
             {u"refundedCogsInPrimaryCurrency"_s, 500}});
    clock.advance(std::chrono::hours(1));
    const Timestamp weekEnd = clock.now();

    // The sync engine sent the sales with their dates as timestamps, which the period query finds.
    const DocumentSnapshot sent = norvale::waitFor(cloud.trusted().get(shopPath({u"sales"_s, *cash.id})));
    ASSERT_TRUE(sent.exists());
    EXPECT_EQ(cloud_value::kindOf(sent.data()->value(u"createdAt"_s)), cloud_value::Kind::Timestamp);

    const GeneralLedger books = ledger(weekStart, weekEnd);
    EXPECT_TRUE(books.isBalanced());
    for (const Sale &s : {cash, mixed, credit})
        EXPECT_FALSE(postingsOf(books, *s.id).isEmpty()) << "no lines of sale " << s.id->toStdString();
    EXPECT_TRUE(postingsOf(books, u"O3"_s).isEmpty());
    // The returned cost is reversed once: what was sold went out of stock at 1000 a piece.
    EXPECT_EQ(accountOf(books, u"5000"_s)->totalDebits(), 8 * 1000 + 7000 + 5000);
    // One piece came back from each of two sales, 2000 together, plus the 500 of the fixture
    // return.
    EXPECT_EQ(accountOf(books, u"5000"_s)->totalCredits(), 2 * 1000 + 500);
    // The credit sale's 5000, less the returned piece at 2500 and the unsettled refund of 1000,
    // leaves 1500.
    EXPECT_EQ(accountOf(books, u"1100"_s)->closingBalance, 5000 - 2500 - 1000);

    TempDir dir;
    hledger.journal = dir.filePath(u"week.journal"_s);
    {
        // The inner block closes the file, which flushes it before hledger opens it.
        QFile f(hledger.journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(journalOf(books).toUtf8());
    }
    hledger.run({u"check"_s});  // every document balances
    const QMap<QString, double> balances = hledger.balances({});
    for (const LedgerAccount &a : books.accounts) {
        // hledger reports debits minus credits, while a closing balance follows the account's
        // normal side. For a credit-normal account with 2500 of credits it says -2500, and the
        // sign turns that into 2500.
        const double sign = StandardAccounts::isDebitNormal(a.accountType) ? 1 : -1;
        // An account that nets to zero can be absent from hledger's list, so a missing one counts
        // as 0.
        EXPECT_NEAR(balances.value(a.accountCode, 0) * sign, a.closingBalance, 0.005) << a.accountCode.toStdString();
    }
    // Restricting the report to positive amounts leaves the debits, so its total can be held
    // against the ledger's; the next line does the same for credits with the sign reversed.
    EXPECT_NEAR(hledger.balances({u"amt:>0"_s}).value(u"total"_s), books.totalDebits, 0.005);
    EXPECT_NEAR(-hledger.balances({u"amt:<0"_s}).value(u"total"_s), books.totalCredits, 0.005);
}

TEST_F(GeneralLedgerJourneyTest, AVoidedSaleLeavesNoLineInTheNextLedger)
{
    const Timestamp start = clock.now();
    till().machine.setOnline(false);
    priced(u"P"_s, 2500);
    openSession(till());
    mirror();
    const Sale kept = sell(request({line(u"P"_s, 1)}, 2500, 2500, {payment(u"cash"_s, 2500)}));
    const Sale voided = sell(request({line(u"P"_s, 2)}, 5000, 5000, {payment(u"cash"_s, 5000)}));
    settle();
    // Fixed once and used for both ledgers, so they ask for the same period. The minute to spare
    // keeps the documents just written inside it.
    const Timestamp end = clock.now().addSeconds(60);
    // Proves that the sale was in the books before the void; otherwise its absence later would
    // show nothing. This run also stores a copy with those lines, which the next run has to
    // replace.
    ASSERT_FALSE(postingsOf(ledger(start, end), *voided.id).isEmpty());

    till().run(till().controller->voidSale(voided));
    // The ledger reads from the cloud, so the void must get there before it is generated again.
    settle();
    const GeneralLedger after = ledger(start, end);
    EXPECT_TRUE(postingsOf(after, *voided.id).isEmpty());
    EXPECT_FALSE(postingsOf(after, *kept.id).isEmpty());
    // The kept sale's 2500 remains of the 7500 sold.
    EXPECT_EQ(accountOf(after, u"4000"_s)->closingBalance, 2500);
}

// The trial balance's postings: the same steps as the controller's, in its order, as lines.
QCoro::Task<LedgerWorkingMap> trialBalancePostings(std::shared_ptr<CloudDatabase> db, QString shop, Timestamp start,
                                                   Timestamp end)
{
    // The sources add to this one map in turn, and the caller merges it into a ledger for the
    // journal.
    LedgerWorkingMap map;
    const ledger_sources::Context c{db, 1500};
    co_await ledger_sources::sales(c, shop, start, end, map);
    co_await ledger_sources::onlineOrders(c, shop, start, end, map);
    co_await ledger_sources::expenses(c, shop, start, end, map);
    co_await ledger_sources::purchaseOrders(c, shop, start, end, map);
    co_await ledger_sources::returns(c, shop, start, end, map);
    co_await ledger_sources::ownerTransactions(c, shop, start, end, map);
    // The scope has to agree with the trial balance's own, or the rows and these postings would
    // differ by the drawer's other movements.
    co_await ledger_sources::cashDrawer(c, shop, start, end, ledger_journal::CashMovementScope::BetweenAccountsOnly, map);
    co_return map;
}

void writeJournal(const QString &path, const GeneralLedger &ledger)
{
    // The file closes when the function returns, so hledger finds it complete.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(journalOf(ledger).toUtf8());
}

TEST_F(GeneralLedgerJourneyTest, AMonthOfTheShopBalancesInAnIndependentDoubleEntryEngineAndSoDoesItsTrialBalance)
{
    Hledger hledger;
    if (hledger.program.isEmpty())
        GTEST_SKIP() << "skipped: hledger is not installed (scripts/setup installs Debian's hledger)";

    LocalStorageService &local = *till().machine.local;
    const std::shared_ptr<CashDrawerRepository> cash = till().cash;
    // Gives the repositories the test's clock and the till's connectivity, so their records follow
    // the simulated days and the offline state.
    const RepositoryEnvironment env{&clock, &till().machine.connectivity};
    // These are built on the till's own database, sync engine and ids, so what they record joins
    // the queue that settle drains.
    auto expenses = std::make_shared<ExpenseRepository>(till().machine.database, local, *till().machine.sync,
                                                        &till().machine.auth, till().ids, env);
    ExpenseService expenseService(ExpenseService::Services{expenses, cash, &till().machine.auth, &till().shopSource,
                                                           &till().employee, nullptr});
    auto owners = std::make_shared<OwnerTransactionRepository>(&till().machine.auth, cash, till().machine.database, local,
                                                               *till().machine.sync, till().ids, env);
    OwnerTransactionService ownerService(
        OwnerTransactionService::Services{owners, &till().machine.auth, cash, &till().shopSource, &till().employee});

    const Timestamp monthStart = clock.now();
    till().machine.setOnline(false);
    // One piece is sold on each of 30 days, so 60 in stock cannot run out.
    product(till(), u"P"_s, 60);
    client(till(), u"C1"_s);
    mirror();

    // The steps in a round add up to 1 + 1 + 1 + 8 + 13 = 24 hours, so sessions open at the same
    // hour each day.
    for (int day = 0; day < 30; ++day) {
        clock.advance(std::chrono::hours(1));
        const QString session = openSession(till());
        clock.advance(std::chrono::hours(1));
        const QList<QVariantMap> card{payment(u"card"_s, 2500)};
        const QList<QVariantMap> inCash{payment(u"cash"_s, 2500)};
        // The remainder rotates cash, card and credit, giving ten sales of each kind, 25000 per
        // kind.
        if (day % 3 == 0)
            sell(request({line(u"P"_s, 1)}, 2500, 2500, inCash));
        else if (day % 3 == 1)
            sell(request({line(u"P"_s, 1)}, 2500, 2500, card));
        else
            sell(request({line(u"P"_s, 1)}, 2500, 0, {}, u"C1"_s));
        clock.advance(std::chrono::hours(1));
        if (day == 1)
            till().run(expenseService.recordExpense(ExpenseCategory::rent, u"إيجار الشهر"_s, kShop, 300000));
        if (day == 27)
            till().run(expenseService.recordExpense(ExpenseCategory::salaries, u"رواتب"_s, kShop, 450000));
        if (day == 10)
            till().run(expenseService.recordExpense(ExpenseCategory::marketing, u"إعلان"_s, kShop, 25000));
        if (day == 2)
            till().run(ownerService.recordDeposit(kShop, 1000000, 1000000, u"رأس مال"_s));
        if (day == 25)
            till().run(ownerService.recordWithdrawal(kShop, 200000, 200000, std::nullopt));
        // Cash goes into the drawer on day 5 and out on day 6. The 40000 is expected as income on
        // account 4900.
        if (day == 5 || day == 6) {
            CashMovement::Args m;
            m.shopId = kShop;
            m.sessionId = session;
            m.employeeId = kShop;
            m.type = day == 5 ? CashMovementType::cashIn : CashMovementType::cashOut;
            m.amountIqd = day == 5 ? 40000 : 15000;
            m.reason = u"فكة"_s;
            cash->recordCashMovement(CashMovement::create(m, clock), session, kShop);
        }
        // By day 12 the client has bought on credit on days 2, 5, 8 and 11, which makes 10000, so
        // a payment of 3000 stays below the debt.
        if (day == 12) {
            ClientRepository::PaymentRequest p;
            p.clientId = u"C1"_s;
            p.shopId = kShop;
            p.amount = 3000;
            till().run(till().clients->recordPayment(p));
        }
        // The deposit is expected to take 500000 out of the drawer account, more than the drawer
        // movements have put in.
        if (day == 15) {
            CashMovement::Args m;
            m.shopId = kShop;
            m.sessionId = session;
            m.employeeId = kShop;
            m.type = CashMovementType::bankDeposit;
            m.amountIqd = 500000;
            m.reason = u"إيداع"_s;
            cash->recordCashMovement(CashMovement::create(m, clock), session, kShop);
        }
        if (day == 20) {
            // A payment to a supplier, kept as an expense of that kind.
            ExpenseRecord paid;
            paid.amountIqd = 150000;
            paid.amountInPrimaryCurrency = 150000;
            paid.sessionId = session;
            paid.description = u"دفعة للمورد"_s;
            paid.category = ExpenseCategory::inventory;
            paid.expenseType = ExpenseType::purchasePayment;
            paid.userId = kShop;
            paid.shopId = kShop;
            paid.date = clock.now();
            paid.createdAt = clock.now();
            expenses->createExpense(kShop, paid);
        }
        clock.advance(std::chrono::hours(8));
        // The session ends before the queue is drained, so its closing goes to the cloud with the
        // same day's records.
        cash->closeSession(session, kShop, kShop, 0);
        settle();
        clock.advance(std::chrono::hours(13));
    }
    // The helper adds just createdAt, so the order date is given here; both fall inside the month.
    fixture(u"purchase_orders"_s, u"PO1"_s,
            {{u"orderDate"_s, QVariant::fromValue(clock.now())}, {u"status"_s, u"received"_s},
             {u"totalInPrimaryCurrency"_s, 400000}, {u"paidInPrimaryCurrency"_s, 250000}});
    fixture(u"purchase_orders"_s, u"PO2"_s,
            {{u"orderDate"_s, QVariant::fromValue(clock.now())}, {u"status"_s, u"pending"_s},
             {u"totalInPrimaryCurrency"_s, 90000}, {u"paidInPrimaryCurrency"_s, 100000}});
    fixture(u"online_orders"_s, u"O1"_s,
            {{u"status"_s, u"delivered"_s}, {u"paymentMethod"_s, u"cash_on_delivery"_s}, {u"total"_s, 12000},
             {u"costInPrimaryCurrency"_s, 7000}, {u"orderNumber"_s, qint64(1001)}, {u"currency"_s, u"IQD"_s}});
    clock.advance(std::chrono::hours(1));
    const Timestamp monthEnd = clock.now();

    const GeneralLedger books = ledger(monthStart, monthEnd);
    EXPECT_TRUE(books.isBalanced()) << books.totalDebits << " against " << books.totalCredits;
    // What the month's documents must have put on the accounts the mended rules serve.
    EXPECT_EQ(accountOf(books, u"5100"_s) ? accountOf(books, u"5100"_s)->totalDebits() : 0, 450000);
    EXPECT_EQ(accountOf(books, u"5200"_s) ? accountOf(books, u"5200"_s)->totalDebits() : 0, 300000);
    EXPECT_EQ(accountOf(books, u"5400"_s) ? accountOf(books, u"5400"_s)->totalDebits() : 0, 25000);
    // The next lines dereference these accounts, so a missing one has to stop the test.
    ASSERT_TRUE(accountOf(books, u"3000"_s) && accountOf(books, u"3100"_s) && accountOf(books, u"4900"_s));
    EXPECT_EQ(accountOf(books, u"3000"_s)->closingBalance, 1000000);
    // The withdrawal stands as a debit on its own account, which is why the deposit on 3000 is
    // still the full 1000000.
    EXPECT_EQ(accountOf(books, u"3100"_s)->totalDebits(), 200000);
    EXPECT_EQ(accountOf(books, u"3100"_s)->totalCredits(), 0);
    EXPECT_EQ(accountOf(books, u"4900"_s)->closingBalance, 40000);
    // The two orders and the supplier payment: owed 150000 on the first, 10000 paid ahead on the
    // second, 150000 paid to the supplier.
    EXPECT_EQ(accountOf(books, u"2000"_s)->totalCredits(), 150000);
    EXPECT_EQ(accountOf(books, u"2000"_s)->totalDebits(), 10000 + 150000);
    // The client's payment reached the drawer's cash.
    const LedgerAccount *drawer = accountOf(books, u"1010"_s);
    ASSERT_TRUE(drawer);
    // This comes to -472000. The cash sales add nothing to it, so their takings are not posted to
    // this account.
    EXPECT_EQ(drawer->closingBalance, 40000 - 15000 + 3000 - 500000);

    // Holds the trial balance's journal as well, so it has to last to the end of the test.
    TempDir dir;
    hledger.journal = dir.filePath(u"month.journal"_s);
    writeJournal(hledger.journal, books);
    hledger.run({u"check"_s});
    const QMap<QString, double> balances = hledger.balances({});
    for (const LedgerAccount &a : books.accounts) {
        const double sign = StandardAccounts::isDebitNormal(a.accountType) ? 1 : -1;
        EXPECT_NEAR(balances.value(a.accountCode, 0) * sign, a.closingBalance, 0.005) << a.accountCode.toStdString();
    }

    // The trial balance as of the month's end, against its own postings read by hledger.
    const std::shared_ptr<CloudDatabase> db(&cloud.trusted(), [](CloudDatabase *) {});
    TrialBalanceController::Services s;
    s.database = db;
    s.cache = cache;
    s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
    TrialBalanceController tbController(std::move(s));
    drive(tbController.generateTrialBalance(monthEnd, kShop), clock);
    ASSERT_TRUE(tbController.state().trialBalance);
    const TrialBalance tb = *tbController.state().trialBalance;
    EXPECT_TRUE(tb.isBalanced()) << tb.totalDebits << " against " << tb.totalCredits;
    EXPECT_FALSE(tb.entries.isEmpty());

    // The start comes from the controller's own window length, so the postings gathered here cover
    // the same span as its rows, whatever day the month began.
    const Timestamp windowStart = monthEnd.addMillis(-TrialBalanceController::kWindowMillis);
    const LedgerWorkingMap postings = drive(trialBalancePostings(db, kShop, windowStart, monthEnd), clock);
    Hledger tbLedger{hledger.program, dir.filePath(u"trial.journal"_s)};
    // Merging turns the collected postings into a ledger, which the same journal writer can print.
    writeJournal(tbLedger.journal, postings.merge(windowStart, monthEnd));
    tbLedger.run({u"check"_s});
    const QString from = ShopDateUtils::iraqDate(windowStart.toDateTime()).toString(u"yyyy-MM-dd"_s);
    // hledger leaves out the end date itself, so a day is added: for a month ending on the 30th,
    // the query ends on the 31st and the 30th still counts.
    const QString to = ShopDateUtils::iraqDate(monthEnd.toDateTime()).addDays(1).toString(u"yyyy-MM-dd"_s);
    const QMap<QString, double> nets = tbLedger.balances({u"-b"_s, from, u"-e"_s, to});
    for (const TrialBalanceEntry &row : tb.entries) {
        // A row shows its net on one side. A net of 2500 means 2500 debit and 0 credit; -40000
        // means 0 debit and 40000 credit.
        const double net = nets.value(row.accountCode, 0);
        EXPECT_NEAR(row.debitBalance, net > 0 ? net : 0, 0.005) << row.accountCode.toStdString();
        EXPECT_NEAR(row.creditBalance, net < 0 ? -net : 0, 0.005) << row.accountCode.toStdString();
    }
    // The loop above finds rows with wrong amounts, and this one finds accounts with no row. The
    // total line is not an account, and a net within 0.005 of zero needs no row.
    for (auto it = nets.cbegin(); it != nets.cend(); ++it) {
        if (it.key() != u"total"_s && std::abs(*it) > 0.005) {
            EXPECT_TRUE(rowOfCode(tb, it.key())) << "no row for " << it.key().toStdString();
        }
    }
}

} // namespace
} // namespace norvale::test
