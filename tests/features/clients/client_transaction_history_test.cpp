/*
 * Exercises the account statement that ClientTransactionHistory builds for one client out of the
 * opening debt, the sales and the payment documents, newest row first with a running balance. The
 * fixture's helpers put records straight into the till's local boxes or into the shared cloud, and
 * a test then runs the statement to its end on the till's event loop and compares the rows.
 * Connectivity matters to the result: online the cloud's records are merged in, offline a row of
 * type kUnread leads the list. Seeding therefore has to come before the read, and the online
 * switch before the call it should affect.
 */
#include "features/clients/application/client_transaction_history.h"

#include "client_till.h"
#include "core/base/app_error.h"
#include "core/cloud/cloud_path.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/shop_date_utils.h"
#include "features/clients/data/client_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The helpers use this id unless told otherwise. The opening-balance row also carries it as its
// reference, having no document of its own.
const QString kClient = u"client-1"_s;

// Iraq wall-clock time of 2026, as the shop lives it, whatever the machine's zone.
QDateTime iraq(int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    // The zone is named outright so that expected dates hold on a machine set to another one:
    // iraq(1, 10) is 12:00 in Iraq and 09:00 UTC.
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), ShopDateUtils::iraqZone());
}

// Holds one till, its cloud and a sales repository on the same machine. Records are mostly written
// below the repositories, so a test can set up states, such as a debt that doesn't match the
// sales, without side effects on other records.
class ClientTransactionHistoryTest : public ::testing::Test {
protected:
    ClientTransactionHistoryTest()
    {
        // The shop document naming its owner is stored before a test body runs, so it is in place
        // when the till first reads the shop's collections.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, till.shop}), {{u"ownerId"_s, till.shop}}));
    }

    // Each call gives a new statement reader over the same local store and repositories, so a
    // later reader also finds what an earlier one kept there.
    ClientTransactionHistory history(ClientTransactionHistory::Options options = ClientTransactionHistory::customerHub())
    {
        return ClientTransactionHistory(*till.machine.local, sales, till.clients, options);
    }
    QList<ClientTransaction> rows(ClientTransactionHistory &h, const QString &client = kClient)
    {
        // Blocks until the coroutine has finished. An error thrown inside it comes out of this
        // call, which the closed-store test relies on.
        return till.run(h._getClientTransactions(client, till.shop));
    }

    // Sets the current and the initial debt to the same figure and leaves the current one alone
    // afterwards. Balances must therefore come from the rows: with an opening of 100 the first
    // test ends at 110 while this record still says 100.
    void client(double openingDebt, const QDateTime &createdAt, std::optional<QString> details = std::nullopt)
    {
        Client c = clientOf(till.shop, kClient, u"سعد"_s, openingDebt);
        c.initialDebtInPrimaryCurrency = openingDebt;
        c.createdAt = Timestamp::fromDateTime(createdAt);
        c.openingBalanceDetails = std::move(details);
        ClientLocalRecords(*till.machine.local).saveClient(till.shop, c);
    }
    // Total, paid and due are stored as given and not checked against each other, which lets a
    // test build odd sales such as total 0 with 25 due. An empty shop means the till's own, and a
    // null client makes a walk-in sale.
    Sale sale(const QString &id, const QDateTime &at, double total, double paid, double due,
              const std::optional<QString> &clientId = kClient, const QString &shop = QString())
    {
        Sale s;
        s.id = id;
        s.shopId = shop.isEmpty() ? till.shop : shop;
        s.employeeId = u"emp"_s;
        s.createdAt = Timestamp::fromDateTime(at);
        s.clientId = clientId;
        s.totalInPrimaryCurrency = total;
        s.finalTotalAmount = total;
        s.paidInPrimaryCurrency = paid;
        s.dueInPrimaryCurrency = due;
        return s;
    }
    // Files the sale under its own shopId, so a sale made for another shop lands among that shop's
    // records.
    void localSale(const Sale &s) { SaleLocalRecords(*till.machine.local).saveSale(s.shopId, s); }
    void cloudSale(const Sale &s)
    {
        // The document goes under the till's shop whatever the sale's shopId says, and the id must
        // be set because it is dereferenced for the path.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, till.shop, u"sales"_s, *s.id}),
                                             s.toFirestore()));
    }
    // A payment document of a client as the client repository keeps it: in the machine's box, or
    // (`cloudOnly`) as another till left it in the cloud.
    void payment(const QString &id, double amount, const QDateTime &at, std::optional<QString> notes = std::nullopt,
                 const QString &clientId = kClient, bool intoDrawer = true, bool cloudOnly = false)
    {
        // Absent notes are written as an explicit null, so the key is present in the document
        // either way.
        QVariantMap doc{{u"id"_s, id},
                        {u"clientId"_s, clientId},
                        {u"shopId"_s, till.shop},
                        {u"amountInPrimaryCurrency"_s, amount},
                        {u"paymentDate"_s, QVariant::fromValue(Timestamp::fromDateTime(at))},
                        {u"notes"_s, notes ? QVariant(*notes) : QVariant::fromValue(nullptr)},
                        {u"intoDrawer"_s, intoDrawer}};
        // The two places key a payment differently. The local box is flat and uses shop,
        // underscore and id, while the cloud path nests the payment under its client, so the
        // client's id is part of the address there.
        if (cloudOnly)
            norvale::waitFor(cloud.trusted().set(
                CloudPath::fromSegments({u"shops"_s, till.shop, u"clients"_s, clientId, u"payments"_s, id}), doc));
        else
            till.machine.local->box(ClientRepository::kPaymentsBox)->put(till.shop + u'_' + id, doc);
    }
    // A drawer movement alone: a statement reads the payment documents, never the drawer.
    void movement(const QString &id, CashMovementType type, double amount, const QDateTime &at,
                  const QString &related = kClient, std::optional<QString> reason = std::nullopt)
    {
        // The session id is just a label here; no session is opened for it. The related id
        // defaults to the tested client, so only the source of the record keeps such a movement
        // out of the statement.
        till.movements->saveCashMovement(CashMovement::create({id, till.shop, u"session-1"_s, u"emp"_s, type, amount, 0,
                                                               std::nullopt, std::move(reason), related,
                                                               Timestamp::fromDateTime(at)},
                                                              till.machine.clock));
    }

    FakeClock &clock() { return till.machine.clock; }

    // Members are built in the order they are declared, and each of the next three takes something
    // from those above it, so the order can't be changed. The start time is later than the dates
    // the tests give their records.
    FakeClock fakeClock{Timestamp::fromDateTime(QDateTime(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC))};
    SharedCloud cloud{fakeClock};
    ClientTill till{cloud, u"owner-1"_s};
    SalesRepository sales{till.machine.database, *till.machine.local, *till.machine.sync, nullptr,
                          RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity}};
};

// Amounts are signed by their effect on the debt: a sale adds its unpaid part, a payment is
// negative. The balance is the one after that row.
struct Expected {
    QString type;
    double amount;
    double balance;
    QString referenceId;
};

// Compares rows in list order, so the expected list must be written newest first as well.
void expectRows(const QList<ClientTransaction> &rows, const QList<Expected> &expected)
{
    // A wrong count ends this helper before the loop could index past the shorter list. The
    // calling test itself carries on.
    ASSERT_EQ(rows.size(), expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type, expected[i].type) << i;
        EXPECT_DOUBLE_EQ(rows[i].amount, expected[i].amount) << i;
        EXPECT_DOUBLE_EQ(rows[i].balance, expected[i].balance) << i;
        // A row without a reference compares equal to an empty expected string, which is how the
        // kUnread rows are written.
        EXPECT_EQ(rows[i].referenceId.value_or(QString()), expected[i].referenceId) << i;
    }
}

// Reading upwards from the oldest row: the opening gives 100, the sale adds its unpaid 40 for 140,
// and the payment takes 30 off for 110.
TEST_F(ClientTransactionHistoryTest, OpeningSaleAndPaymentGiveNewestFirstWithRunningBalances)
{
    // The spaces around the details are deliberate: the description checked below has them
    // trimmed.
    client(100, iraq(1, 5), u"  دفتر قديم "_s);
    localSale(sale(u"S-1"_s, iraq(1, 10), 60, 20, 40));
    payment(u"m-1"_s, 30, iraq(1, 20), u"قسط"_s);
    ClientTransactionHistory h = history();
    const QList<ClientTransaction> got = rows(h);
    expectRows(got, {{ClientTransaction::kPayment, -30, 110, u"m-1"_s},
                     {ClientTransaction::kSale, 40, 140, u"S-1"_s},
                     {ClientTransaction::kOpeningBalance, 100, 100, kClient}});
    EXPECT_EQ(got[0].description, u"دفعة نقدية - قسط"_s);
    // The text names the sale's total of 60, whereas the row's amount is the 40 still owed.
    EXPECT_EQ(got[1].description, u"مبيعات - فاتورة #S-1 (60 د.ع - مدفوع جزئياً)"_s);
    EXPECT_EQ(got[2].description, u"رصيد سابق — دفتر قديم"_s);
    // Each row's date is the event's instant on Iraq's clock.
    EXPECT_EQ(got[1].date, iraq(1, 10));
    // QDateTime compares instants, so the equality above would also pass for a UTC date. The
    // offset and the clock time prove that the row is expressed in Iraq's zone.
    EXPECT_EQ(got[1].date.offsetFromUtc(), 3 * 3600);
    EXPECT_EQ(got[1].date.time(), QTime(12, 0));
}

// The other client's sale and payments share the same boxes and must be filtered out after the
// reopening too. What remains runs 100, 140, 110 and 105.
TEST_F(ClientTransactionHistoryTest, AfterAStartTheClientsLocalSalesAndPaymentsAreStillFound)
{
    client(100, iraq(1, 5));
    localSale(sale(u"S-1"_s, iraq(1, 10), 60, 20, 40));
    localSale(sale(u"S-2"_s, iraq(1, 11), 80, 0, 80, u"someone-else"_s));
    payment(u"m-1"_s, 30, iraq(1, 20));
    payment(u"m-2"_s, 5, iraq(1, 21), u"دفعة قسط - ثلاجة"_s);
    payment(u"m-3"_s, 7, iraq(1, 22), std::nullopt, u"someone-else"_s);
    // As after a start: the boxes opened again hold their entries undecoded, and offline the
    // cloud can't make up for a record the statement fails to find here (the list says the
    // cloud went unread).
    for (const QString &box : {u"sales"_s, ClientRepository::kPaymentsBox}) {
        // Closing has to come after the seeding and before the read; without it the entries could
        // still be served from memory, and the reopened state would go untested.
        till.machine.local->store()->closeBox(box);
        (void)till.machine.local->box(box);
    }
    till.machine.setOnline(false);
    ClientTransactionHistory h = history();
    expectRows(rows(h), {{ClientTransaction::kUnread, 0, 0, QString()},
                         {ClientTransaction::kPayment, -5, 105, u"m-2"_s},
                         {ClientTransaction::kPayment, -30, 110, u"m-1"_s},
                         {ClientTransaction::kSale, 40, 140, u"S-1"_s},
                         {ClientTransaction::kOpeningBalance, 100, 100, kClient}});
}

// Each sale stays in the store for the next round, so the row is looked up by its reference
// instead of by its position.
TEST_F(ClientTransactionHistoryTest, SalesAndPaymentsAreListedByTheirAmounts)
{
    // The pair 0.01 and 0.02 marks the limit: one hundredth still due reads as fully paid, two
    // read as partly paid. A sale with nothing in it is not listed, but one with total 0 and 25
    // due is.
    struct Case {
        double total, paid, due;
        bool listed;
        QString status;
    } cases[] = {
        {0, 0, 0, false, QString()},
        {50, 50, 0, true, u"مدفوع بالكامل"_s},
        {50, 49.99, 0.01, true, u"مدفوع بالكامل"_s},
        {50, 49.98, 0.02, true, u"مدفوع جزئياً"_s},
        {0, 0, 25, true, u"مدفوع جزئياً"_s},
    };
    int day = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.due);
        const QString id = u"S-%1"_s.arg(day);
        // The id was made from the day before this line raises it, so S-1 falls on 1 February and
        // S-2 on the 2nd.
        localSale(sale(id, iraq(2, day++), c.total, c.paid, c.due));
        ClientTransactionHistory h = history();
        const QList<ClientTransaction> got = rows(h);
        const auto it = std::find_if(got.begin(), got.end(), [&](const ClientTransaction &r) { return r.referenceId == id; });
        ASSERT_EQ(it != got.end(), c.listed);
        if (c.listed) {
            EXPECT_DOUBLE_EQ(it->amount, c.due);
            // The status closes the bracket of the description, so checking the ending avoids
            // repeating the invoice number and total for each case.
            EXPECT_TRUE(it->description.endsWith(u" - "_s + c.status + u')')) << it->description.toStdString();
        }
    }
    // Payments: 0 is left out, 50 lowers the debt by 50; drawer movements and other clients'
    // payments count not.
    payment(u"zero"_s, 0, iraq(3, 1));
    // The default notes add nothing to the text, so the row reads as a plain cash payment without
    // a dash and suffix.
    payment(u"fifty"_s, 50, iraq(3, 2), ClientRepository::kDefaultPaymentNotes);
    movement(u"cashSale"_s, CashMovementType::salePayment, 70, iraq(3, 3));
    movement(u"drawerOnly"_s, CashMovementType::clientPayment, 60, iraq(3, 3));
    payment(u"someoneElse"_s, 80, iraq(3, 4), std::nullopt, u"client-2"_s);
    ClientTransactionHistory h = history();
    const QList<ClientTransaction> got = rows(h);
    ASSERT_FALSE(got.isEmpty());
    // No client record exists in this test, hence no opening row. The sales leave 25.03 and the
    // payment of 50 takes the balance to -24.97, so a balance below zero is kept and not cut off
    // at 0.
    expectRows(got.mid(0, 1), {{ClientTransaction::kPayment, -50, 0.01 + 0.02 + 25 - 50, u"fifty"_s}});
    EXPECT_EQ(got[0].description, u"دفعة نقدية"_s);
    // Four sales and one payment. The empty sale, the zero payment, both drawer movements and the
    // other client's payment are left out.
    EXPECT_EQ(got.size(), 5);
}

// The balance goes from 1,000,000 to 800,000 and then 500,000 under both option sets. An opening
// debt of 0 produces no row, so the sale is the oldest one.
TEST_F(ClientTransactionHistoryTest, BothScreensCountBothPaymentKindsAndDifferOnlyInTheTotalsGrouping)
{
    client(0, iraq(1, 1));
    localSale(sale(u"S-9"_s, iraq(1, 10), 1250000, 250000, 1000000));
    payment(u"pay"_s, 200000, iraq(1, 11));
    payment(u"inst"_s, 300000, iraq(1, 12));
    ClientTransactionHistory management = history(ClientTransactionHistory::managementScreen());
    ClientTransactionHistory hub = history(ClientTransactionHistory::customerHub());
    const QList<ClientTransaction> a = rows(management);
    const QList<ClientTransaction> b = rows(hub);
    const QList<Expected> expected = {{ClientTransaction::kPayment, -300000, 500000, u"inst"_s},
                                      {ClientTransaction::kPayment, -200000, 800000, u"pay"_s},
                                      {ClientTransaction::kSale, 1000000, 1000000, u"S-9"_s}};
    expectRows(a, expected);
    expectRows(b, expected);
    // Digit grouping in the sale's total is what separates the two option sets here; the payment
    // rows must read the same in both.
    EXPECT_EQ(a[2].description, u"مبيعات - فاتورة #S-9 (1250000 د.ع - مدفوع جزئياً)"_s);
    EXPECT_EQ(b[2].description, u"مبيعات - فاتورة #S-9 (1,250,000 د.ع - مدفوع جزئياً)"_s);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(a[i].description, b[i].description);
}

// Sales one second apart sit on either side of both limits, in Iraq time. Rows before the period
// are hidden but still counted: 100 and 10 make 110, then the visible sales give 130 and 160.
TEST_F(ClientTransactionHistoryTest, PeriodKeepsItsWholeIraqDaysAndTheWholeHistoryBalances)
{
    client(100, iraq(1, 1));
    localSale(sale(u"before"_s, iraq(2, 28, 23, 59, 59), 10, 0, 10));
    localSale(sale(u"firstSecond"_s, iraq(3, 1, 0, 0, 0), 20, 0, 20));
    localSale(sale(u"lastSecond"_s, iraq(3, 10, 23, 59, 59), 30, 0, 30));
    localSale(sale(u"nextDay"_s, iraq(3, 11, 0, 0, 0), 40, 0, 40));
    ClientTransactionHistory h = history();
    // Both days are inclusive, so 23:59:59 on the 10th is in and midnight of the 11th is out.
    h.setStatementPeriod({QDate(2026, 3, 1), QDate(2026, 3, 10)});
    expectRows(rows(h), {{ClientTransaction::kSale, 30, 160, u"lastSecond"_s},
                         {ClientTransaction::kSale, 20, 130, u"firstSecond"_s}});
}

TEST_F(ClientTransactionHistoryTest, NothingToShowGivesAnEmptyListAndANegativeOpeningGivesNoRow)
{
    // At this point there is no client record either, and the statement answers with an empty list
    // and not an error. The same reader is used for the later checks, so each call has to read the
    // store afresh.
    ClientTransactionHistory h = history();
    EXPECT_TRUE(rows(h).isEmpty());
    client(-50, iraq(1, 1));
    EXPECT_TRUE(rows(h).isEmpty());
    // Another shop's sale of a client of the same id, and a walk-in sale, are not this client's.
    localSale(sale(u"elsewhere"_s, iraq(1, 2), 10, 0, 10, kClient, u"other-shop"_s));
    // A sale without a client must not be taken for one of this client's.
    localSale(sale(u"walkIn"_s, iraq(1, 3), 10, 0, 10, std::nullopt));
    EXPECT_TRUE(rows(h).isEmpty());
}

// One sale is in both places, one only in the cloud, and each payment is in just one of them. The
// balance runs 100, 150, 120, 100; counting c-1 twice would raise each of the later figures by
// 100.
TEST_F(ClientTransactionHistoryTest, TheCloudsSalesAndPaymentsAreMergedKeptAndListedOnce)
{
    till.machine.setOnline(true);
    localSale(sale(u"c-1"_s, iraq(1, 3), 100, 0, 100));
    cloudSale(sale(u"c-1"_s, iraq(1, 3), 100, 0, 100));
    cloudSale(sale(u"c-2"_s, iraq(1, 4), 50, 0, 50));
    payment(u"here"_s, 30, iraq(1, 5));
    payment(u"elsewhere"_s, 20, iraq(1, 6), u"دفعة دين سابق مع فاتورة X"_s, kClient, false, true);
    ClientTransactionHistory h = history();
    const QList<ClientTransaction> got = rows(h);
    expectRows(got, {{ClientTransaction::kPayment, -20, 100, u"elsewhere"_s},
                     {ClientTransaction::kPayment, -30, 120, u"here"_s},
                     {ClientTransaction::kSale, 50, 150, u"c-2"_s},
                     {ClientTransaction::kSale, 100, 100, u"c-1"_s}});
    // Money that never went through the drawer is told by its notes.
    EXPECT_EQ(got[0].description, u"دفعة دين سابق مع فاتورة X"_s);
    EXPECT_EQ(got[1].description, u"دفعة نقدية"_s);
    // The cloud's sale is kept here; offline the next call lists it and says the cloud went unread.
    EXPECT_EQ(SaleLocalRecords(*till.machine.local).getAllSales(till.shop).size(), 2);
    till.machine.setOnline(false);
    const QList<ClientTransaction> offline = rows(h);
    // The unread notice, the local payment and both sales. Sales fetched from the cloud were
    // stored locally, but the payment held only in the cloud was not, so the newest balance is 120
    // where it was 100 online.
    ASSERT_EQ(offline.size(), 4);
    EXPECT_EQ(offline[0].type, ClientTransaction::kUnread);
    EXPECT_EQ(offline[0].description, ClientTransactionHistory::kUnreadBoth);
    EXPECT_EQ(offline[1].balance, 120) << "the cloud-only payment is missing, and the list says so";
}

// Offline, payments held here and no sale: the statement says the cloud's part is missing
// instead of showing the payments alone as if the client were in credit.
TEST_F(ClientTransactionHistoryTest, AnUnreadCloudIsSaidAsUnreadEvenWithinAPeriod)
{
    // Set before the first read, so nothing from the cloud has been kept locally when the
    // statement is built.
    till.machine.setOnline(false);
    payment(u"pay"_s, 30, iraq(1, 2));
    ClientTransactionHistory h = history();
    QList<ClientTransaction> got = rows(h);
    expectRows(got, {{ClientTransaction::kUnread, 0, 0, QString()}, {ClientTransaction::kPayment, -30, -30, u"pay"_s}});
    EXPECT_EQ(got[0].description, ClientTransactionHistory::kUnreadBoth);
    // February contains none of the records, so the payment drops out. The notice is not bound to
    // a date range and stays, which keeps an empty period from looking like a complete answer.
    h.setStatementPeriod({QDate(2026, 2, 1), QDate(2026, 2, 28)});
    got = rows(h);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].type, ClientTransaction::kUnread);
}

// Every way the debt moves has its row: the newest balance is the client's debt.
TEST_F(ClientTransactionHistoryTest, TheNewestBalanceIsTheClientsDebt)
{
    // Unlike the other tests, this one moves the debt through the client repository, so the stored
    // debt and the statement are two separate results to compare.
    till.machine.setOnline(true);
    Client c = clientOf(till.shop, kClient, u"سعد"_s, 4000);
    c.initialDebtInPrimaryCurrency = 4000;
    c.createdAt = Timestamp::fromDateTime(iraq(1, 1));
    till.clients.addClient(c);
    ASSERT_TRUE(till.synced());
    // Opened ahead of the payments because the first of them also records a cash movement.
    till.run(till.cash.openSession(till.shop, till.shop, 0));
    localSale(sale(u"S-1"_s, iraq(1, 2), 12000, 2000, 10000));
    // Two writes stand for one sale: the saved record is what the statement lists, and this call
    // raises the client's debt by the unpaid 10,000.
    till.clients.recordSaleTransaction(kClient, u"S-1"_s, till.shop, 2000, 10000, 12000);
    const auto pay = [&](double amount, bool cash, const QString &notes) {
        ClientRepository::PaymentRequest request{.clientId = kClient, .shopId = till.shop, .amount = amount,
                                                 .notes = notes, .recordCashMovement = cash};
        till.run(till.clients.recordPayment(request));
    };
    pay(2000, true, u"نقد"_s);
    pay(1000, false, u"دفعة دين سابق مع فاتورة S-2"_s);   // an old debt paid by card
    pay(4000, false, u"إلغاء خطة تقسيط: ثلاجة"_s);       // a plan's write-off
    ASSERT_TRUE(till.synced());
    // 4,000 and 10,000 make 14,000, and the payments of 2,000, 1,000 and 4,000 bring it to 7,000.
    ASSERT_EQ(till.debt(kClient), 7000);

    ClientTransactionHistory h = history();
    const QList<ClientTransaction> got = rows(h);
    // The opening, the sale and three payments, including the two that didn't go through the
    // drawer.
    ASSERT_EQ(got.size(), 5);
    EXPECT_EQ(got[0].balance, till.debt(kClient));
    QStringList descriptions;
    for (const ClientTransaction &row : got)
        descriptions.append(row.description);
    // Texts are searched in the whole list, so the order among the three payments isn't fixed by
    // this test. A payment outside the drawer shows its notes alone, a cash one has them after the
    // cash wording.
    EXPECT_TRUE(descriptions.contains(u"إلغاء خطة تقسيط: ثلاجة"_s));
    EXPECT_TRUE(descriptions.contains(u"دفعة نقدية - نقد"_s));
}

// Low-level storage errors must reach the caller as one AppError with the general message, and not
// as an empty statement that would look like a client without debts.
TEST_F(ClientTransactionHistoryTest, AFailedLocalReadFailsWithTheGeneralMessage)
{
    // A store that never opened: its reads fail.
    LocalStorageService closed(LocalStorageService::Options{till.machine.storeDir.filePath(u"closed"_s),
                                                            std::make_shared<MemoryKeyStore>(), &clock()});
    // The client repository needs the closed store as well, or its payments would still be read
    // from the till's open one.
    ClientRepository closedClients(till.machine.database, closed, *till.machine.sync, &till.machine.auth, till.ids,
                                   till.drawer, RepositoryEnvironment{&clock(), &till.machine.connectivity});
    ClientTransactionHistory h(closed, sales, closedClients, ClientTransactionHistory::customerHub());
    try {
        rows(h);
        // Reached only when no error was thrown. An exception of another type isn't caught below
        // and fails the test too.
        FAIL() << "answered rows from a closed store";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), ClientTransactionHistory::kFailure);
    }
}

} // namespace
} // namespace norvale::test
