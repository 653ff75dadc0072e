// A client's debt on the embedded backend: payments, sale dues and voids move the device's debt
// and queue the cloud's increments under their stable ids, each as one saga with its cash.

#include "features/clients/client_till.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/data/saga_scope.h"
#include "support/forwarding_database.h"
#include "features/clients/data/client_local_records.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// One id serves as both the shop and its owner. SetUp writes it as ownerId, and openDrawer passes
// it for both of openSession's id arguments.
const QString kShop = u"owner1"_s;

// The map form a queued cloud increment takes. Tests compare it whole, so the sign matters: a
// payment of 10000 must match increment(-10000), a sale due of 20000 increment(20000).
QVariantMap increment(double value)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, value}};
}

// A cloud whose queries answer only after 2.5 s of the clock.
class SlowQueries final : public ForwardingDatabase {
public:
    // The clock is held by reference, so it must outlive this object. The using line below keeps
    // the base's other get overloads visible, which the override would otherwise hide.
    SlowQueries(CloudDatabase &inner, Clock &clock) : ForwardingDatabase(inner), m_clock(clock) {}
    using ForwardingDatabase::get;
    // The query is taken by value, so it lives in the coroutine across the sleep and can still be
    // moved into the inner call afterwards.
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        co_await m_clock.sleep(std::chrono::milliseconds(2500));
        co_return co_await m_inner.get(std::move(query));
    }

private:
    Clock &m_clock;
};

// Runs client debt operations on a till that starts offline and then compares three places: the
// debt on the device, the records in the sync queue and the drawer session's totals. Tests put a
// client on the device with holdClient, open a drawer where cash has to move, and run the
// operation through till->clients. Refusals and failures are checked by taking a Footprint before
// and after and requiring the two to be equal.
class ClientDebtsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop document has to exist before the till is built on the cloud. The till then goes
        // offline, so the records an operation queues are still there for the test to read.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ClientTill>(cloud, kShop);
        till->machine.setOnline(false);
    }

    // A client the device holds with this debt, nothing queued for it.
    void holdClient(const QString &id, double debt, const QString &name = u"أحمد"_s)
    {
        // Saving through the local records instead of addClient skips the repository, which would
        // queue an add. The queue counts in the tests then cover only what the tests book
        // themselves.
        ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, id, name, debt));
    }
    QString openDrawer() { return *till->run(till->cash.openSession(kShop, kShop, 0)).id; }
    // Currency, credit, employee and installment fields keep the request's defaults. A test that
    // needs another value changes the returned copy before passing it on.
    ClientRepository::PaymentRequest payment(const QString &clientId, double amount, bool cash = true)
    {
        return {.clientId = clientId, .shopId = kShop, .amount = amount, .notes = std::nullopt,
                .recordCashMovement = cash};
    }

    // What a payment can leave behind: queued records, drawer movements, the debt, the session's total.
    struct Footprint {
        int queued = 0;
        int movements = 0;
        double debt = 0;
        double sessionPayments = 0;
        // Compares all four fields, the doubles exactly, so a refused or failed payment must leave
        // the very same numbers and not just close ones.
        friend bool operator==(const Footprint &, const Footprint &) = default;
    };
    // Without a session id the session total is reported as 0, which lets tests that never open a
    // drawer compare footprints too.
    Footprint footprint(const QString &clientId, const std::optional<QString> &sessionId)
    {
        return {till->machine.queue->size(), till->machine.local->box(u"cash_movements"_s)->size(), till->debt(clientId),
                sessionId ? till->session(*sessionId).totalClientPaymentsIqd : 0};
    }

    // Members are destroyed in reverse order: the till goes before the cloud it was built on, and
    // the cloud before its clock. Keep this order when adding members.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ClientTill> till;
};

// Each row starts from a debt of 30000 and is checked on both sides: the new debt on the device,
// and the queued update found by its id. A payment must also queue its own document.
TEST_F(ClientDebtsTest, EachDebtOperationMovesTheDeviceAndQueuesItsIncrementUnderItsId)
{
    openDrawer();
    enum class Op { payment, sale, voided };
    struct Row {
        const char *name;
        Op op;
        double amount;
        // The debt expected on the device afterwards, followed by the signed increment expected in
        // the queue and the suffix that turns the base id into the record's id.
        double debtAfter;
        double queued;
        QString suffix;
    };
    // From 30000: paying 10000 leaves 20000, a due of 20000 makes 50000, and voiding 40000 gives
    // -10000. Only the payment is capped at the debt; a void may take it below zero.
    const Row rows[] = {
        {"payment", Op::payment, 10000, 20000, -10000, u"_debt_pay"_s},
        // Capped at the debt: the device and the cloud both take 30000 off.
        {"payment above the debt", Op::payment, 50000, 0, -30000, u"_debt_pay"_s},
        {"sale due", Op::sale, 20000, 50000, 20000, u"_debt_add"_s},
        {"void", Op::voided, 40000, -10000, -40000, u"_debt_rev"_s},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new client and sale id for each row keep the debts and the queue ids of the rows
        // apart.
        const QString clientId = u"c"_s + QString::number(++n);
        holdClient(clientId, 30000);
        const QString saleId = u"sale-"_s + QString::number(n);
        // Sales and voids are queued under the sale's id plus a suffix. A payment has no sale, so
        // its case replaces the base with the payment id it gets back.
        QString base = saleId;
        switch (row.op) {
        case Op::payment:
            base = till->run(till->clients.recordPayment(payment(clientId, row.amount))).paymentId;
            break;
        case Op::sale:
            // The arguments after the shop are amount paid, due and total. They have to agree, so
            // the total is built from the other two: 5000 + 20000 = 25000.
            till->clients.recordSaleTransaction(clientId, saleId, kShop, 5000, row.amount, row.amount + 5000);
            break;
        case Op::voided:
            till->clients.reverseSaleTransaction(clientId, saleId, kShop, row.amount);
            break;
        }
        EXPECT_EQ(till->debt(clientId), row.debtAfter);
        const std::optional<SyncTransaction> change = till->queuedById(base + row.suffix);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->operation, SyncOperation::update);
        EXPECT_EQ(change->collection, u"clients"_s);
        EXPECT_EQ(change->targetDocumentId(), clientId);
        EXPECT_EQ(change->data.value(u"debtInPrimaryCurrency"_s).toMap(), increment(row.queued));
        EXPECT_EQ(change->data.value(u"updatedAt"_s).toMap().value(u"@type"_s), u"FieldValue.serverTimestamp"_s);
        if (row.op == Op::payment) {
            // The payment document is queued under the bare payment id, its debt change under the
            // same id with a suffix. Negating the increment gives the amount taken, so the capped
            // row expects 30000 in the document although 50000 was offered.
            const std::optional<SyncTransaction> document = till->queuedById(base);
            ASSERT_TRUE(document);
            EXPECT_EQ(document->operation, SyncOperation::add);
            EXPECT_EQ(document->collection, u"clients/"_s + clientId + u"/payments"_s);
            EXPECT_EQ(document->data.value(u"amountInPrimaryCurrency"_s).toDouble(), -row.queued);
            EXPECT_EQ(document->data.value(u"originalAmount"_s).toDouble(), -row.queued);
            EXPECT_FALSE(document->data.contains(u"creditInPrimaryCurrency"_s));
            EXPECT_EQ(document->data.value(u"originalCurrency"_s).toString(), u"IQD"_s);
            EXPECT_TRUE(document->data.value(u"exchangeRateUsed"_s).isNull());
        }
    }

    // A client the device doesn't hold: the payment and the sale fail, the void does nothing.
    const int queued = till->machine.queue->size();
    // ADD_FAILURE reports a call that returns normally, and the catch checks the text. The size
    // noted above shows at the end that none of the three calls left a record.
    try {
        till->run(till->clients.recordPayment(payment(u"absent"_s, 1000)));
        ADD_FAILURE() << "a payment for an absent client was taken";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"Client not found: absent"_s);
    }
    try {
        till->clients.recordSaleTransaction(u"absent"_s, u"sale-x"_s, kShop, 0, 1000, 1000);
        ADD_FAILURE() << "a sale due for an absent client was booked";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"Client not found: absent"_s);
    }
    EXPECT_NO_THROW(till->clients.reverseSaleTransaction(u"absent"_s, u"sale-x"_s, kShop, 1000));
    EXPECT_EQ(till->machine.queue->size(), queued);
}

// A sale's saga stages the client's new debt and may wait before it commits; a correction of the
// client or another sale's debt booked meanwhile stays.
TEST_F(ClientDebtsTest, AStagedDebtLandsOnTheClientAsStoredWhenTheSagaCommits)
{
    struct Row {
        const char *name;
        // Runs after the sale is staged and before its saga commits. The lambdas reach the till
        // through the fixture, so they use the one built for the current row.
        std::function<void()> meanwhile;
        double debt;
        std::optional<QString> phone;
    };
    // The correction passes a debt of 0 yet the staged 5000 must still arrive, giving 5000 and the
    // new phone. In the second row sale-b books 3000 at once and the commit adds 5000, giving
    // 8000.
    const Row rows[] = {
        {"the phone corrected",
         [&] { till->clients.updateClient(clientOf(kShop, u"c1"_s, u"أحمد"_s, 0, u"07701234567"_s)); }, 5000,
         u"07701234567"_s},
        {"another credit sale booked",
         [&] { till->clients.recordSaleTransaction(u"c1"_s, u"sale-b"_s, kShop, 0, 3000, 3000); }, 8000, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new till for each row, so that c1 and sale-a start again without records from the row
        // before.
        till = std::make_unique<ClientTill>(cloud, kShop);
        till->machine.setOnline(false);
        holdClient(u"c1"_s, 0);
        SagaScope saga = till->clients.beginSaga(u"sale-a"_s);
        // Passing the saga only stages the debt. Had the staged write carried a full copy of the
        // client from this moment, the commit would erase the phone or the 3000 booked in between.
        till->clients.recordSaleTransaction(u"c1"_s, u"sale-a"_s, kShop, 0, 5000, 5000, &saga);
        row.meanwhile();
        saga.commit();
        EXPECT_EQ(till->debt(u"c1"_s), row.debt);
        EXPECT_EQ(till->local(u"c1"_s)->phoneNumber, row.phone);
    }
}

TEST_F(ClientDebtsTest, TheSaleFiguresMustAgreeWithinAHundredthAndDuesKeepOneRecordPerSale)
{
    // With a total of 25000 and 15000 paid, the due should be 10000. A due of 10000.005 is off by
    // 0.005 and passes, 10000.5 is off by 0.5 and is refused before anything is queued.
    holdClient(u"c1"_s, 0);
    for (const double due : {10000.0, 10000.005})
        EXPECT_NO_THROW(till->clients.recordSaleTransaction(u"c1"_s, u"s-ok"_s, kShop, 15000, due, 25000)) << due;
    try {
        till->clients.recordSaleTransaction(u"c1"_s, u"s-bad"_s, kShop, 15000, 10000.5, 25000);
        ADD_FAILURE() << "a due off by 0.5 passed";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"POS context mismatch: netDue (10000.5) != totalPurchase (25000.0) - amountPaid (15000.0)"_s);
    }
    EXPECT_FALSE(till->queuedById(u"s-bad_debt_add"_s));
    // The second booking of the same sale replaced the first one's record.
    EXPECT_EQ(till->queuedById(u"s-ok_debt_add"_s)->data.value(u"debtInPrimaryCurrency"_s).toMap(), increment(10000.005));
    // Two bookings went through but share the id s-ok_debt_add, so one record remains, and it
    // holds the later amount rather than the sum.
    EXPECT_EQ(till->machine.queue->size(), 1);

    // A blank sale id can't name a repeatable change: a UUID queue id of its own.
    till->clients.recordSaleTransaction(u"c1"_s, u"  "_s, kShop, 0, 300, 300);
    // The blank sale's record is taken as the last one, so this relies on queued() listing records
    // in the order they were booked. fromString gives a null UUID for text it can't parse.
    const QList<SyncTransaction> records = till->queued();
    ASSERT_EQ(records.size(), 2);
    const QString blankId = records.last().id;
    EXPECT_FALSE(QUuid::fromString(blankId).isNull()) << blankId.toStdString();

    // A due of 0 writes nothing, even for a client the device doesn't hold.
    EXPECT_NO_THROW(till->clients.recordSaleTransaction(u"absent"_s, u"s-zero"_s, kShop, 5000, 0, 5000));
    EXPECT_EQ(till->machine.queue->size(), 2);
}

TEST_F(ClientDebtsTest, APaymentBooksItsCashWithTheDefaultTextsAndWithoutCashNeedsNoSession)
{
    // The debt goes from 50000 to 45000 by the cashless payment, then to 30000 by the 15000 paid
    // in cash.
    holdClient(u"c1"_s, 50000, u"سارة"_s);
    // No session is open: a payment that moves no cash goes through.
    const QString noCash = till->run(till->clients.recordPayment(payment(u"c1"_s, 5000, false))).paymentId;
    EXPECT_EQ(till->debt(u"c1"_s), 45000);
    EXPECT_EQ(till->machine.local->box(u"cash_movements"_s)->size(), 0);
    EXPECT_TRUE(till->queuedById(noCash));

    const QString session = openDrawer();
    // Counted after the drawer is opened, so that the later +1 can only come from the payment.
    const int movementsBefore = till->machine.local->box(u"cash_movements"_s)->size();
    const QString paid = till->run(till->clients.recordPayment(payment(u"c1"_s, 15000))).paymentId;
    EXPECT_EQ(till->debt(u"c1"_s), 30000);
    QList<CashMovement> movements = till->cash.getSessionCashMovements(session, kShop);
    // Keeps only the client payment movements, so other types in the session don't disturb the
    // count or first().
    movements.removeIf([](const CashMovement &m) { return m.type != CashMovementType::clientPayment; });
    ASSERT_EQ(movements.size(), 1);
    EXPECT_EQ(till->machine.local->box(u"cash_movements"_s)->size(), movementsBefore + 1);
    EXPECT_EQ(movements.first().reason, u"دفعة دين العميل - سارة"_s);
    EXPECT_EQ(movements.first().amountIqd, 15000);
    EXPECT_EQ(movements.first().amountInPrimaryCurrency, 15000);
    // The movement points to the client, not to the payment document.
    EXPECT_EQ(movements.first().relatedDocumentId, u"c1"_s);
    EXPECT_EQ(movements.first().employeeId, u"system"_s);
    EXPECT_EQ(till->session(session).totalClientPaymentsIqd, 15000);
    const SyncTransaction document = *till->queuedById(paid);
    EXPECT_EQ(document.data.value(u"notes"_s).toString(), u"Client payment"_s);
    EXPECT_EQ(document.data.value(u"employeeName"_s).toString(), u"System User"_s);
    // One saga: the movement, the session's totals, the document and the decrement travel together.
    const std::optional<QString> batch = document.batchKey();
    // Two empty optionals compare equal, so without this check the loop below could count records
    // that belong to no batch as members.
    ASSERT_TRUE(batch);
    int members = 0;
    for (const SyncTransaction &t : till->queued())
        members += t.batchKey() == batch ? 1 : 0;
    EXPECT_EQ(members, 4);

    // An installment payment is booked as one, under the caller's notes.
    ClientRepository::PaymentRequest installment = payment(u"c1"_s, 1000);
    // The flag changes the movement's type, which is why the filter below looks for
    // installmentPayment. The caller's notes and employee name take the place of the default
    // texts.
    installment.isInstallmentPayment = true;
    installment.notes = u"دفعة قسط - ثلاجة"_s;
    installment.employeeName = u"System"_s;
    const QString plan = till->run(till->clients.recordPayment(installment)).paymentId;
    movements = till->cash.getSessionCashMovements(session, kShop);
    movements.removeIf([](const CashMovement &m) { return m.type != CashMovementType::installmentPayment; });
    ASSERT_EQ(movements.size(), 1);
    EXPECT_EQ(movements.first().reason, u"دفعة قسط - ثلاجة"_s);
    EXPECT_EQ(till->queuedById(plan)->data.value(u"employeeName"_s).toString(), u"System"_s);
}

// The excess over the debt is change: the drawer, the device and the cloud take the debt alone.
// Kept as credit at the cashier's word, the whole payment counts and the document says so.
TEST_F(ClientDebtsTest, APaymentAboveTheDebtTakesTheDebtUnlessTheExcessIsKeptAsCredit)
{
    const QString session = openDrawer();
    struct Row {
        const char *name;
        double debt;
        double paid;
        bool asCredit;
        // What the drawer, the debt and the cloud must move by, followed by the part of it that
        // exceeds the debt and is kept as credit.
        double taken;
        double credit;
    };
    // Paying 45000 on 30000 takes 30000 as a plain payment. Kept as credit it takes all 45000,
    // leaves a debt of -15000 and records a credit of 15000.
    const Row rows[] = {
        {"change", 30000, 45000, false, 30000, 0},
        {"credit", 30000, 45000, true, 45000, 15000},
        {"credit on a settled account", 0, 5000, true, 5000, 5000},
        {"credit asked but not needed", 30000, 10000, true, 10000, 0},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString clientId = u"c"_s + QString::number(++n);
        holdClient(clientId, row.debt);
        // The rows share one session whose total keeps growing, so each row is judged by the
        // difference it makes.
        const double drawerBefore = till->session(session).totalClientPaymentsIqd;
        ClientRepository::PaymentRequest request = payment(clientId, row.paid);
        request.keepExcessAsCredit = row.asCredit;
        const ClientRepository::RecordedPayment recorded = till->run(till->clients.recordPayment(request));
        EXPECT_EQ(recorded.amount, row.taken);
        EXPECT_EQ(till->debt(clientId), row.debt - row.taken);
        EXPECT_EQ(till->session(session).totalClientPaymentsIqd - drawerBefore, row.taken);
        EXPECT_EQ(till->queuedById(recorded.paymentId + u"_debt_pay"_s)->data.value(u"debtInPrimaryCurrency"_s).toMap(),
                  increment(-row.taken));
        const QVariantMap document = till->queuedById(recorded.paymentId)->data;
        EXPECT_EQ(document.value(u"amountInPrimaryCurrency"_s).toDouble(), row.taken);
        EXPECT_EQ(document.value(u"creditInPrimaryCurrency"_s).toDouble(), row.credit);
        // A missing key also reads as 0 above, so its presence is checked separately: the field is
        // written only when there is a credit.
        EXPECT_EQ(document.contains(u"creditInPrimaryCurrency"_s), row.credit > 0);
    }

    // A client who owes nothing pays nothing without a credit, and nothing is written.
    holdClient(u"settled"_s, 0);
    // Taken with the session, so the comparison covers the drawer's total as well as the queue,
    // the movements and the debt.
    const Footprint before = footprint(u"settled"_s, session);
    try {
        till->run(till->clients.recordPayment(payment(u"settled"_s, 1000)));
        ADD_FAILURE() << "a payment on a settled account was taken";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), ClientRepository::kNothingOwed);
    }
    EXPECT_EQ(footprint(u"settled"_s, session), before);
}

TEST_F(ClientDebtsTest, RefusedPaymentsSayWhyAndWriteNothing)
{
    // No drawer is opened in this test, which is what the last row needs. The earlier rows show
    // the order of the checks: the amount, the currency and the client are each refused with their
    // own text before the missing session is reported.
    holdClient(u"c1"_s, 50000);
    struct Row {
        const char *name;
        ClientRepository::PaymentRequest request;
        QString message;
        QString code;
    };
    // Only the currency is changed. The dollar request carries no exchange rate, which is what
    // gets it refused.
    ClientRepository::PaymentRequest dollars = payment(u"c1"_s, 100);
    dollars.currency = u"USD"_s;
    ClientRepository::PaymentRequest euros = payment(u"c1"_s, 100);
    euros.currency = u"EUR"_s;
    const Row rows[] = {
        {"nothing paid", payment(u"c1"_s, 0), u"Payment amount must be positive."_s, cloud_codes::invalidArgument},
        {"a negative amount", payment(u"c1"_s, -5), u"Payment amount must be positive."_s, cloud_codes::invalidArgument},
        {"dollars", dollars, u"A valid USD to IQD exchange rate is required for USD payments."_s, cloud_codes::invalidArgument},
        {"another currency", euros, u"Invalid currency specified for payment: EUR"_s, cloud_codes::invalidArgument},
        {"an absent client", payment(u"nobody"_s, 100), u"Client not found: nobody"_s, QString()},
        {"no open session", payment(u"c1"_s, 100), ClientRepository::kNoOpenSession, QString()},
    };
    const Footprint before = footprint(u"c1"_s, std::nullopt);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            till->run(till->clients.recordPayment(row.request));
            ADD_FAILURE() << "the payment was taken";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), row.message);
            EXPECT_EQ(e.code(), row.code);
        }
        EXPECT_EQ(footprint(u"c1"_s, std::nullopt), before);
    }
    // Only the missing session's text leads the payment prompt to offer a session.
    EXPECT_TRUE(ClientRepository::kNoOpenSession.contains(u"جلسة درج"_s));

    // Online with no session on the device, the drawer asks the cloud; past 2 s the payment gives up
    // with a text the prompt does not take for a missing session.
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"clients"_s, u"c1"_s}),
                                         clientOf(kShop, u"c1"_s, u"أحمد"_s, 50000).toFirestore()));
    till->machine.setOnline(true);
    // Only the drawer reads through the slow database. The client repository keeps the normal one,
    // so the delay can come only from the session lookup.
    SlowQueries slow(till->machine.database, clock);
    CashDrawerRepository slowDrawer(slow, *till->machine.local, *till->machine.sync, &till->machine.auth, till->ids,
                                    till->movements, RepositoryEnvironment{&clock, &till->machine.connectivity});
    // The shared pointer is built on an empty owner, so it points to the drawer on the stack
    // without ever deleting it. The drawer is declared first and therefore outlives the
    // repository.
    ClientRepository clients(till->machine.database, *till->machine.local, *till->machine.sync, &till->machine.auth,
                             till->ids, std::shared_ptr<CashDrawerRepository>(std::shared_ptr<void>(), &slowDrawer),
                             RepositoryEnvironment{&clock, &till->machine.connectivity});
    const Timestamp started = clock.now();
    try {
        till->run(clients.recordPayment(payment(u"c1"_s, 100)));
        ADD_FAILURE() << "the payment was taken";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), ClientRepository::kSessionReadTimedOut);
        EXPECT_FALSE(e.message().contains(u"جلسة درج"_s));
    }
    // Less than 2500 ms on the clock means the payment stopped waiting before the slow query could
    // answer.
    EXPECT_LT(clock.now().toMillis() - started.toMillis(), 2500);
    EXPECT_EQ(footprint(u"c1"_s, std::nullopt), before);
}

TEST_F(ClientDebtsTest, AFailureAtAnyStepOfAPaymentLeavesNoMovementNoDebtChangeAndNothingQueued)
{
    holdClient(u"c1"_s, 50000);
    const QString session = openDrawer();
    // Taken after the drawer is opened, so whatever opening it wrote is part of the baseline.
    const Footprint before = footprint(u"c1"_s, session);

    // In its own saga: the queue refuses the records at the commit, after the cash was staged.
    const std::shared_ptr<Box> queueBox = till->machine.queueBox;
    // The local copy keeps the box alive while the machine has none. It must be put back before
    // the footprint is taken, because that reads the queue's size.
    till->machine.queueBox.reset();
    EXPECT_ANY_THROW(till->run(till->clients.recordPayment(payment(u"c1"_s, 20000))));
    till->machine.queueBox = queueBox;
    EXPECT_EQ(footprint(u"c1"_s, session), before);

    // In the caller's saga: each of the boxes it writes fails in turn at the caller's commit.
    for (const QString &failing : {u"cash_movements"_s, u"cash_drawer_sessions"_s, u"clients"_s, u"sync_queue"_s}) {
        SCOPED_TRACE(failing.toStdString());
        {
            // The inner scope ends the saga before the last comparison, so the footprint shows the
            // state after both the failed commit and the saga's destruction.
            SagaScope saga = till->clients.beginSaga(u"checkout-"_s + failing);
            till->run(till->clients.recordPayment(payment(u"c1"_s, 20000), &saga));
            // Nothing lands before the caller's commit.
            EXPECT_EQ(footprint(u"c1"_s, session), before);
            // The queue's box is held by the machine itself, so it is taken away there; the other
            // boxes are closed by name in the local store.
            if (failing == u"sync_queue"_s)
                till->machine.queueBox.reset();
            else
                till->machine.local->store()->closeBox(failing);
            EXPECT_ANY_THROW(saga.commit());
            till->machine.queueBox = queueBox;
        }
        EXPECT_EQ(footprint(u"c1"_s, session), before);
    }

    // And the same payment, nothing failing, lands whole.
    till->run(till->clients.recordPayment(payment(u"c1"_s, 20000)));
    // The debt falls from 50000 to 30000. A session total of exactly 20000 also shows that none of
    // the failed attempts was counted. The four new records are the movement, the session's
    // totals, the payment document and the debt decrement.
    const Footprint after = footprint(u"c1"_s, session);
    EXPECT_EQ(after.debt, 30000);
    EXPECT_EQ(after.movements, before.movements + 1);
    EXPECT_EQ(after.sessionPayments, 20000);
    EXPECT_EQ(after.queued, before.queued + 4);
}

} // namespace
} // namespace norvale::test
