// A month of a shop on the embedded backend, made through the application's own operations, read
// by the income statement and the cash flow statement, and held against the month's general
// ledger as an independent double-entry engine (hledger) sums it.

#include "features/returns/return_fixture.h"

#include "features/deposits/application/owner_transaction_service.h"
#include "features/deposits/data/owner_transaction_repository.h"
#include "features/expenses/application/expense_service.h"
#include "features/expenses/data/expense_repository.h"
#include "features/installments/application/installment_service.h"
#include "features/installments/data/installment_repository.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/reports/application/balance_sheet_controller.h"
#include "features/reports/application/cash_flow_controller.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/general_ledger_controller.h"
#include "features/reports/application/income_statement_controller.h"
#include "features/reports/data/report_cache_service.h"
#include "features/reports/ledger_harness.h"
#include "features/shop_setup/data/shop_repository.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Runs the hledger command-line program on one journal file. The program path is empty when it is
// not on the PATH, and journal has to be set before the first run. Each query starts a new process
// that reads the file again.
struct Hledger {
    QString program = QStandardPaths::findExecutable(u"hledger"_s);
    QString journal;

    // Covers a program that does not start, takes over a minute or exits with an error. These are
    // recorded as failures with its error output, and whatever it printed is still returned so the
    // caller goes on.
    QString run(const QStringList &arguments)
    {
        QProcess p;
        p.start(program, QStringList{u"-f"_s, journal} + arguments);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << QString::fromUtf8(p.readAllStandardError()).toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The summed balance of the accounts the query names, debits positive.
    double balance(const QStringList &query)
    {
        const QStringList lines =
            run(QStringList{u"bal"_s, u"-O"_s, u"csv"_s} + query).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            // The cells are a local copy because remove() edits them in place to strip the quotes.
            // Only a two-cell row named total is read; account rows are passed over, as the sum
            // over the query is all that is wanted.
            QStringList cells = line.split(u',');
            if (cells.size() == 2 && cells[0].remove(u'"') == u"total"_s)
                return QString(cells[1]).remove(u'"').toDouble();
        }
        // Without a total row the answer is 0, the same as for accounts that cancel out. This is
        // one reason the month test also requires some of its figures to be above zero.
        return 0;
    }
};

// One transaction per source document, one posting per line, accounts named by code.
QString journalOf(const GeneralLedger &ledger)
{
    // Groups postings from different accounts under the document that caused them. It stores
    // pointers into the ledger, so both loops must go by reference and the ledger must outlive the
    // map. QMap sorts by key, which keeps the journal's order repeatable.
    QMap<QString, QList<std::pair<QString, const LedgerEntry *>>> bySource;
    for (const LedgerAccount &a : ledger.accounts) {
        // An entry without a source id stands alone under its own id. Unless it is zero, hledger
        // will reject such a one-sided transaction.
        for (const LedgerEntry &e : a.entries)
            bySource[e.sourceId.value_or(e.id)].append({a.accountCode, &e});
    }
    QString out;
    QTextStream s(&out);
    for (auto it = bySource.cbegin(); it != bySource.cend(); ++it) {
        // The whole transaction takes the date of its first entry, as the Iraqi calendar day, to
        // agree with the period dates passed to hledger later.
        const QDate day = ShopDateUtils::iraqDate(it->first().second->date.toDateTime());
        s << day.toString(u"yyyy-MM-dd"_s) << u" "_s << it.key() << u"\n"_s;
        // A debit of 5,000 is written as 5000.00 and a credit of 2,500 as -2500.00, so a sound
        // transaction sums to zero. At least two spaces must separate account and amount, and the
        // fixed format avoids exponents for large figures.
        for (const auto &[code, e] : *it)
            s << u"    "_s << code << u"    "_s << QString::number(e->debit - e->credit, 'f', 2) << u"\n"_s;
        s << u"\n"_s;
    }
    return out;
}

// Puts the real repositories on one till and offers helpers that build a statement with its real
// controller. Income, cash flow and balance sheet read through the till's side, while the ledger
// reads the cloud database, so agreement between them also depends on the records having been
// synced.
class StatementsJourneyTest : public ReturnFixture {
protected:
    void SetUp() override
    {
        ReturnFixture::SetUp();
        owned = std::make_unique<ReturnTill>(cloud, kShop);
        ReturnTill &t = *owned;
        LocalStorageService &local = *t.machine.local;
        // Holds the addresses of the test's clock and the till's connectivity, so advancing the
        // one or switching the other affects the repositories built from it at once.
        const RepositoryEnvironment env{&clock, &t.machine.connectivity};
        expenses = std::make_shared<ExpenseRepository>(t.machine.database, local, *t.machine.sync, &t.machine.auth,
                                                       t.ids, env);
        owners = std::make_shared<OwnerTransactionRepository>(&t.machine.auth, t.cash, t.machine.database, local,
                                                              *t.machine.sync, t.ids, env);
        suppliers = std::make_shared<SupplierRepository>(t.machine.database, local, *t.machine.sync, t.ids, t.cash, env,
                                                         &t.machine.auth);
        orders = std::make_shared<OnlineOrdersRepository>(t.machine.database, local, *t.machine.sync, &t.machine.auth,
                                                          env);
        shops = std::make_shared<ShopRepository>(t.machine.database, local, *t.machine.sync, &t.machine.auth, env);
        cache = std::make_shared<ReportCacheService>(local, clock);
        t.sales->markSalesBoxWhole(kShop);
    }

    // Wraps the fixture's clock member in a shared pointer with an empty deleter, because the
    // controllers expect shared ownership and a normal deleter would try to free a member. The
    // result must not outlive the fixture.
    std::shared_ptr<const Clock> sharedClock() { return std::shared_ptr<const Clock>(&clock, [](const Clock *) {}); }

    FinancialFactsService::Sources factSources()
    {
        FinancialFactsService::Sources s;
        s.sales = owned->sales;
        s.orders = orders;
        s.returns = owned->returns;
        s.local = owned->machine.local.get();
        // A constant rate, repeated for the cash flow and the ledger, keeps currency conversion
        // from causing a difference between the statements.
        s.currentRate = [] { return 1500.0; };
        return s;
    }

    // Drives the controller's task to its end and hands back the data. An error is recorded as a
    // failure and gives an empty statement, so a caller always has figures to compare.
    IncomeStatementData incomeStatement(Timestamp start, Timestamp end)
    {
        IncomeStatementSources::Repositories r;
        r.shops = shops;
        r.facts = std::make_shared<FinancialFactsService>(factSources());
        r.expenses = expenses;
        r.inventory = owned->inventory;
        r.local = owned->machine.local.get();
        r.installmentPayments = installmentPaymentsOf(owned->plans);
        const auto sources = std::make_shared<IncomeStatementSources>(r);
        IncomeStatementController::Services s;
        s.clock = sharedClock();
        // The lambda shares ownership of the sources, so they live as long as the controller that
        // calls them.
        s.compute = [sources](QString shop, Timestamp a, Timestamp b) { return sources->compute(shop, a, b); };
        IncomeStatementController controller(s);
        drive(controller.generateIncomeStatement(kShop, start, end), clock);
        EXPECT_FALSE(controller.state().errorMessage);
        return controller.state().data.value_or(IncomeStatementData{});
    }

    // Returns the whole state instead of only the data, because one test needs to see the error
    // message. The optional reader lets that test supply a failing one.
    CashFlowState cashFlow(Timestamp start, Timestamp end, OnlineOrdersRead onlineOrders = {})
    {
        CashFlowSources::Repositories r;
        r.shops = shops;
        r.sales = owned->sales;
        r.expenses = expenses;
        r.returns = owned->returns;
        r.local = owned->machine.local.get();
        // An empty function means that no reader was given, and the repository-backed one is used.
        r.onlineOrders = onlineOrders ? onlineOrders : onlineOrdersOf(orders);
        r.installmentPayments = installmentPaymentsOf(owned->plans);
        r.currentRate = [] { return 1500.0; };
        const auto sources = std::make_shared<CashFlowSources>(r);
        CashFlowController::Services s;
        s.clock = sharedClock();
        s.compute = [sources](QString shop, Timestamp a, Timestamp b) { return sources->compute(shop, a, b); };
        CashFlowController controller(s);
        drive(controller.generateCashFlow(kShop, start, end), clock);
        return controller.state();
    }

    // Unlike the other two statements this takes a single instant. The currency is looked up
    // through the shop repository and stays a null string when there is no shop record, and the
    // cost layers come straight from local storage.
    BalanceSheetData balanceSheet(Timestamp asOf)
    {
        BalanceSheetSources::Repositories r;
        r.currency = [this](QString shop) -> QCoro::Task<QString> {
            const std::optional<Shop> s = co_await shops->getShop(shop);
            co_return s ? s->primaryCurrency : QString();
        };
        r.local = owned->machine.local.get();
        r.clock = sharedClock();
        LocalStorageService *local = owned->machine.local.get();
        r.costLayers = [local](QString shop) -> QCoro::Task<QList<CostLayer>> {
            co_return InventoryLocalRecords(*local).getAllCostLayers(shop);
        };
        const auto sources = std::make_shared<BalanceSheetSources>(r);
        BalanceSheetController::Services s;
        s.clock = sharedClock();
        s.compute = [sources](QString shop, Timestamp at) { return sources->compute(shop, at); };
        BalanceSheetController controller(s);
        drive(controller.generateBalanceSheet(kShop, asOf), clock);
        EXPECT_FALSE(controller.state().errorMessage);
        return controller.state().data.value_or(BalanceSheetData{});
    }

    GeneralLedger ledger(Timestamp start, Timestamp end)
    {
        GeneralLedgerController::Services s;
        // The ledger is built from the cloud's documents, not from the till. Anything not yet
        // synced or mirrored is absent from it and shows up as a difference from the statements.
        s.database = std::shared_ptr<CloudDatabase>(&cloud.trusted(), [](CloudDatabase *) {});
        s.cache = cache;
        s.clock = sharedClock();
        s.currentRate = [] { return std::optional<double>(1500); };
        GeneralLedgerController controller(std::move(s));
        drive(controller.generateLedger(kShop, start, end), clock);
        EXPECT_FALSE(controller.state().error);
        return controller.state().ledger.value_or(GeneralLedger{});
    }

    // Reads the sale back from storage by its id, so callers hold the stored form. The failure is
    // recorded with EXPECT because a fatal assertion cannot be used in a function that returns a
    // value.
    Sale sell(SaleCompletionRequest r)
    {
        const std::optional<Sale> sale = owned->complete(std::move(r));
        EXPECT_TRUE(sale);
        return sale ? storedSale(*owned, *sale->id) : Sale{};
    }
    // Returns part of the first line of the sale only. The original is read again from storage, so
    // the controller starts from its current state. A failed assertion leaves this helper, not the
    // calling test.
    void giveBack(const Sale &sale, double quantity)
    {
        owned->returnController->setOriginalSale(storedSale(*owned, *sale.id));
        owned->returnController->updateReturnQuantity(sale.items[0], quantity);
        ASSERT_TRUE(owned->process()) << owned->returnController->state().error.value_or(QString()).toStdString();
    }
    // The till's catalogue, clients and suppliers as the cloud holds them too.
    void mirror()
    {
        LocalStorageService &local = *owned->machine.local;
        for (const Product &p : ProductLocalRecords(local).getAllProducts(kShop))
            norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, *p.id}), p.toFirestore()));
        for (const CostLayer &l : InventoryLocalRecords(local).getAllCostLayers(kShop))
            norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, l.productId, u"cost_layers"_s, *l.id}),
                                                 l.toFirestore()));
        for (const Client &c : ClientLocalRecords(local).getAllClients(kShop))
            norvale::waitFor(cloud.trusted().set(shopPath({u"clients"_s, *c.id}), c.toFirestore()));
        const std::optional<QVariantMap> supplier = local.getSupplier(kShop, u"SUP1"_s);
        if (supplier) {
            QVariantMap doc = *supplier;
            // The document's path already carries the id, so it is not repeated among the fields.
            doc.remove(u"id"_s);
            norvale::waitFor(cloud.trusted().set(shopPath({u"suppliers"_s, u"SUP1"_s}), doc));
        }
    }
    // Lets the till work offline through the day and push everything in one go, then cuts the
    // connection again for the next day.
    void settle()
    {
        owned->machine.setOnline(true);
        ASSERT_TRUE(owned->synced());
        owned->machine.setOnline(false);
    }

    // Declared first so that it is destroyed last: the repositories below were built on its
    // database, storage and sync objects.
    std::unique_ptr<ReturnTill> owned;
    std::shared_ptr<ExpenseRepository> expenses;
    std::shared_ptr<OwnerTransactionRepository> owners;
    std::shared_ptr<SupplierRepository> suppliers;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::shared_ptr<ShopRepository> shops;
    std::shared_ptr<ReportCacheService> cache;
};

TEST_F(StatementsJourneyTest, AMonthsStatementsAgreeWithItsBooksInAnIndependentDoubleEntryEngine)
{
    Hledger hledger;
    if (hledger.program.isEmpty())
        GTEST_SKIP() << "skipped: hledger is not installed (scripts/setup installs Debian's hledger)";

    ReturnTill &t = *owned;
    ExpenseService expenseService(
        ExpenseService::Services{expenses, t.cash, &t.machine.auth, &t.shopSource, &t.employee, nullptr});
    OwnerTransactionService ownerService(
        OwnerTransactionService::Services{owners, &t.machine.auth, t.cash, &t.shopSource, &t.employee});

    // Taken before any record is made, so the opening stock, the supplier's debt and the plan fall
    // inside the period.
    const Timestamp monthStart = clock.now();
    t.machine.setOnline(false);
    product(t, u"P"_s, 80);
    client(t, u"C1"_s);
    Supplier supplier;
    supplier.id = u"SUP1"_s;
    supplier.name = u"مورد الجملة"_s;
    // Equals the total of the purchase order written to the cloud after the loop, of which 250,000
    // is paid during the month.
    supplier.debtInPrimaryCurrency = 400000;
    supplier.totalDebtInPrimaryCurrency = 400000;
    t.machine.local->saveSupplier(kShop, supplier.toMap());
    InstallmentPlan plan = InstallmentPlan::createFromSale({.clientId = u"C1"_s,
                                                            .clientName = u"زبون"_s,
                                                            .saleId = u"sale-plan1"_s,
                                                            .shopId = kShop,
                                                            .totalAmount = 60000,
                                                            .downPayment = 0,
                                                            .numberOfInstallments = 3,
                                                            .dayOfMonth = 1,
                                                            .productNames = {u"ثلاجة"_s},
                                                            .notes = std::nullopt},
                                                           clock);
    plan.id = u"plan1"_s;
    t.plans->createPlan(plan, kShop);
    // Stock received on the shop's first day as an unpaid purchase row of a bulk adjustment.
    product(t, u"Q"_s, 0);
    BulkInventoryAdjustment received;
    received.productId = u"Q"_s;
    received.delta = 20;
    received.unitCostInPrimaryCurrency = 1200;
    received.reasonCode = BulkAdjustReasonCode::purchase;
    received.supplierId = u"SUP1"_s;
    received.supplierName = supplier.name;
    // Nothing is paid on receipt, so 20 units at 1,200 add 24,000 of stock without moving cash.
    received.paidAmount = 0;
    ASSERT_EQ(t.run(t.inventory->recordBulkMovements({received}, kShop)).successCount, 1);
    // Has to come after the catalogue, client, supplier and stock are in place, since it copies
    // what the till holds at this moment.
    mirror();

    Sale cashSale;
    Sale creditSale;
    Timestamp paidAt;
    // The steps within one pass add up to 1 + 1 + 1 + 8 + 13 = 24 hours, so each pass is one day
    // and the sessions keep to the same hours.
    for (int day = 0; day < 30; ++day) {
        clock.advance(std::chrono::hours(1));
        // The first day opens with a float in the drawer: not income, not capital, no cash moved.
        const QString session =
            day == 0 ? *t.run(t.cash->openSession(kShop, kShop, 50000)).id : openSession(t);
        clock.advance(std::chrono::hours(1));
        // Days rotate through a cash sale of two units, a card sale of one and a credit sale of
        // two. Ten of each gives 50 units and 50,000 + 25,000 + 50,000 = 125,000 in sales before
        // the two returns.
        if (day % 3 == 0) {
            const Sale s = sell(request({line(u"P"_s, 2)}, 5000, 5000, {payment(u"cash"_s, 5000)}));
            if (day == 0)
                cashSale = s;
        } else if (day % 3 == 1) {
            sell(request({line(u"P"_s, 1)}, 2500, 2500, {payment(u"card"_s, 2500)}));
        } else {
            // Nothing is paid and a client is named, so the whole 5,000 becomes the client's debt.
            const Sale s = sell(request({line(u"P"_s, 2)}, 5000, 0, {}, u"C1"_s));
            if (day == 2)
                creditSale = s;
        }
        clock.advance(std::chrono::hours(1));
        // Rent of 300,000 and the later salaries of 450,000 make up the 750,000 of operating
        // expenses checked at the end.
        if (day == 1)
            t.run(expenseService.recordExpense(ExpenseCategory::rent, u"إيجار الشهر"_s, kShop, 300000));
        if (day == 27)
            t.run(expenseService.recordExpense(ExpenseCategory::salaries, u"رواتب"_s, kShop, 450000));
        if (day == 2)
            t.run(ownerService.recordDeposit(kShop, 1000000, 1000000, u"رأس مال"_s));
        if (day == 25)
            t.run(ownerService.recordWithdrawal(kShop, 200000, 200000, std::nullopt));
        // One unit comes back from a cash sale and, a day later, one from a credit sale. The first
        // gives money back and the second lowers a debt, so both paths of a return go through the
        // statements.
        if (day == 4)
            giveBack(cashSale, 1);
        if (day == 5)
            giveBack(creditSale, 1);
        // By this day four credit sales (days 2, 5, 8 and 11) make 20,000, less the 2,500
        // returned, so the client owes less than the 20,000 offered here.
        if (day == 12)
            t.run(t.installments->recordInstallmentPayment(u"plan1"_s, kShop, 20000));
        if (day == 20) {
            t.run(suppliers->recordPayment(u"دفعة الشهر"_s, kShop, u"SUP1"_s, 250000));
            // Kept so that the order's document carries the moment at which the drawer paid.
            paidAt = clock.now();
        }
        clock.advance(std::chrono::hours(8));
        t.cash->closeSession(session, kShop, kShop, 0);
        SCOPED_TRACE(day);
        settle();
        clock.advance(std::chrono::hours(13));
    }
    // The order the supplier was paid for, as its document stands in the cloud after the payment:
    // the ledger books the payment from the order, the cash flow from the drawer, each once.
    norvale::waitFor(cloud.trusted().set(shopPath({u"purchase_orders"_s, u"PO1"_s}),
                                         {{u"orderDate"_s, QVariant::fromValue(monthStart.addSeconds(3600))},
                                          {u"createdAt"_s, QVariant::fromValue(monthStart.addSeconds(3600))},
                                          {u"status"_s, u"received"_s},
                                          {u"supplierId"_s, u"SUP1"_s},
                                          {u"totalInPrimaryCurrency"_s, 400000},
                                          {u"paidInPrimaryCurrency"_s, 250000},
                                          {u"paymentDate"_s, QVariant::fromValue(paidAt)}}));
    // Moves the end of the period past the last record. The same two bounds are then used for all
    // three period reports.
    clock.advance(std::chrono::hours(1));
    const Timestamp monthEnd = clock.now();

    const IncomeStatementData income = incomeStatement(monthStart, monthEnd);
    const CashFlowState flowState = cashFlow(monthStart, monthEnd);
    ASSERT_FALSE(flowState.errorMessage);
    ASSERT_TRUE(flowState.data);
    const CashFlowData flow = *flowState.data;
    const GeneralLedger books = ledger(monthStart, monthEnd);
    // Stops here if debits and credits differ, as hledger would refuse the journal anyway and the
    // comparisons below would mean nothing.
    ASSERT_TRUE(books.isBalanced()) << books.totalDebits << " against " << books.totalCredits;

    TempDir dir;
    hledger.journal = dir.filePath(u"month.journal"_s);
    {
        // The inner block closes the file before hledger opens it; otherwise buffered text might
        // not be on disk yet.
        QFile f(hledger.journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(journalOf(books).toUtf8());
    }
    hledger.run({u"check"_s});
    const QString from = ShopDateUtils::iraqDate(monthStart.toDateTime()).toString(u"yyyy-MM-dd"_s);
    // hledger leaves out the end date itself, so a day is added to keep the last day's
    // transactions in.
    const QString to = ShopDateUtils::iraqDate(monthEnd.toDateTime()).addDays(1).toString(u"yyyy-MM-dd"_s);
    const QStringList period{u"-b"_s, from, u"-e"_s, to};
    auto bal = [&](const QString &accounts) { return hledger.balance(period + QStringList{accounts}); };

    // Revenue stands on the credit side and comes back negative, hence the minus. The anchored
    // patterns match whole codes: 4000 and 4010 here, 5000 alone for cost of goods, and 5100 to
    // 5900 in hundreds for expenses.
    const double revenue = -bal(u"^40[01]0$"_s);
    const double cogs = bal(u"^5000$"_s);
    const double opex = bal(u"^5[1-9]00$"_s);
    EXPECT_GT(income.totalRevenue(), 0);
    // The journal rounds to two decimals, so half a hundredth is allowed where hledger's sums are
    // compared with the application's doubles.
    EXPECT_NEAR(income.totalRevenue(), revenue, 0.005);
    EXPECT_NEAR(income.totalCogs(), cogs, 0.005);
    EXPECT_NEAR(income.operatingExpenses, opex, 0.005);
    EXPECT_EQ(income.operatingExpenses, 750000);
    EXPECT_EQ(income.inventoryLosses, 0);
    EXPECT_NEAR(income.netProfit(), revenue - cogs - opex, 0.005);
    // The payment is held to what the client owed then: 17,500 after the return against the debt.
    double collected = 0;
    // Adds up what the drawer took in for installments, as a source separate from the statement.
    // The day-12 collection is the only one, hence the count of 1.
    for (const CashMovement &m : CashDrawerLocalRecords(*t.machine.local).getAllCashMovements(kShop))
        collected += m.type == CashMovementType::installmentPayment ? m.amountInPrimaryCurrency : 0;
    EXPECT_GT(collected, 0);
    EXPECT_EQ(income.installmentCollections, collected);
    EXPECT_EQ(income.installmentPaymentCount, 1);

    // Accounts 1000 and 1010 are compared with the month's change here and with the closing cash
    // below. Both can hold only if the opening cash is zero.
    EXPECT_NEAR(flow.netCashChange(), bal(u"^10[01]0$"_s), 0.005);
    EXPECT_NEAR(flow.reconciliationDifference(), 0, 0.005);
    EXPECT_EQ(flow.cashToSuppliers, 250000);
    EXPECT_EQ(flow.ownerInvestments, 1000000);
    EXPECT_EQ(flow.ownerWithdrawals, 200000);

    // The shop began this month: its books from the first day give the sheet's cash, debts and
    // capital as of the month's end.
    const BalanceSheetData sheet = balanceSheet(monthEnd);
    double float_ = 0;
    for (const CashMovement &m : CashDrawerLocalRecords(*t.machine.local).getAllCashMovements(kShop))
        float_ += m.type == CashMovementType::initial ? m.amountInPrimaryCurrency : 0;
    EXPECT_EQ(float_, 50000) << "the first day's float is in the drawer's records";
    EXPECT_FALSE(sheet.isPastDate);
    EXPECT_NEAR(sheet.cash, bal(u"^10[01]0$"_s), 0.005);
    EXPECT_NEAR(sheet.cash, flow.closingCash, 0.005);
    EXPECT_GT(sheet.accountsReceivable, 0);
    EXPECT_NEAR(sheet.accountsReceivable, bal(u"^1100$"_s), 0.005);
    // Capital is a credit balance, so the sum is negated. It is the deposit of 1,000,000 less the
    // withdrawal of 200,000.
    EXPECT_NEAR(sheet.ownerCapital, -(bal(u"^3000$"_s) + bal(u"^3100$"_s)), 0.005);
    EXPECT_EQ(sheet.ownerCapital, 800000);
    double shelf = 0;
    int units = 0;
    // Values the stock independently as remaining quantity times cost over the layers. The 24,000
    // received is only part of it, so the total must be strictly higher.
    for (const CostLayer &l : InventoryLocalRecords(*t.machine.local).getAllCostLayers(kShop))
        shelf += l.remainingQuantity * l.costInPrimaryCurrency;
    for (const Product &p : ProductLocalRecords(*t.machine.local).getAllProducts(kShop))
        units += p.stock;
    EXPECT_GT(units, 0);
    EXPECT_GT(shelf, 20 * 1200) << "the received stock is on the shelf";
    EXPECT_NEAR(sheet.inventoryValue, shelf, 0.005);
    EXPECT_TRUE(sheet.isBalanced());
}

// First shows that the same period without records gives a default statement, then breaks one
// read. The failure must surface as an error without data, since a total lacking online orders
// would look like a real figure.
TEST_F(StatementsJourneyTest, AFailingOnlineOrderReadFailsTheCashFlowAndTheShopsCurrencyNamesIt)
{
    const Timestamp start = clock.now();
    const Timestamp end = start.addSeconds(24 * 3600);
    const CashFlowState empty = cashFlow(start, end);
    ASSERT_TRUE(empty.data);
    EXPECT_EQ(*empty.data, CashFlowData{}) << "no records: zeros, and IQD without a shop record";

    const CashFlowState failed =
        cashFlow(start, end, [](QString, Timestamp, Timestamp) -> QCoro::Task<QList<OnlineOrder>> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // The exception then travels inside the task, as it would from a failing read, instead
            // of escaping at the call.
            throw std::runtime_error("injected: the order box could not be read");
            co_return {};
        });
    EXPECT_EQ(failed.errorMessage, u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_FALSE(failed.data);
}

// Installment collections are shown for information only, so their failure leaves zeros and the
// rest of the statement stands. The cash flow test above expects the opposite for online orders.
TEST_F(StatementsJourneyTest, AFailingInstallmentReadLeavesZeroAndAStatement)
{
    IncomeStatementSources::Repositories r;
    r.shops = shops;
    r.facts = std::make_shared<FinancialFactsService>(factSources());
    r.expenses = expenses;
    r.inventory = owned->inventory;
    r.local = owned->machine.local.get();
    r.installmentPayments = [](QString, Timestamp, Timestamp) -> QCoro::Task<QList<InstallmentPayment>> {
        throw std::runtime_error("injected: the payments could not be read");
        co_return {};
    };
    const auto sources = std::make_shared<IncomeStatementSources>(r);
    // Calls compute directly, with no controller in between that could turn an exception into an
    // error state, so the sources themselves have to absorb it.
    const IncomeStatementData d = drive(sources->compute(kShop, clock.now(), clock.now().addSeconds(3600)), clock);
    EXPECT_EQ(d.installmentCollections, 0);
    EXPECT_EQ(d.installmentPaymentCount, 0);
    EXPECT_EQ(d.currency, u"IQD"_s);
}

} // namespace
} // namespace norvale::test
