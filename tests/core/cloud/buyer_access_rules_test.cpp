// What a buyer of a shop's online store may do, on both backends (the embedded rules and
// firestore.rules): exactly the buyer's side of the orders and the order counter, and nothing
// else of the shop. Each refusal is "permission-denied".

#include "cloud_test_fixture.h"

#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/field_value.h"

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// owner1 owns shops/owner1 and emp1 is its active employee; buyer and other are accounts of the
// store's buyers (members of no shop). The counter stands at 4.
class BuyerAccessRulesTest : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        // A skip raised in the base SetUp() leaves only that function, so without this check the
        // seeding would still run for a skipped test.
        if (IsSkipped())
            return;
        seed(u"shops/owner1", {{u"ownerId"_s, u"owner1"_s}});
        seed(u"shops/owner1/employees/emp1", {{u"id"_s, u"emp1"_s}, {u"isActive"_s, true}});
        // The next free number is therefore 5. The rows that number an order 4 or 6, or set the
        // counter to 6, fail against this value.
        seed(u"shops/owner1/shop_counter/counter", {{u"lastOrderNumber"_s, 4}});
        seed(u"shops/owner1/online_orders/mine", order(u"buyer"_s, 3));
        seed(u"shops/owner1/online_orders/theirs", order(u"other"_s, 4));
        seed(u"shops/owner1/clients/c1", {{u"name"_s, u"زينب"_s}});
        // The same product lies in the shop's own collection and, on the next line, in the public
        // one; a buyer must be refused the first and given the second.
        seed(u"shops/owner1/products/p1", {{u"name"_s, u"Tea"_s}});
        seed(u"shops/owner1/public_products/p1", {{u"name"_s, u"Tea"_s}});
    }

    // Builds an order in the shape a buyer may create. It serves the seeding and also the row that
    // writes an order without touching the counter, so that row can fail only for the missing
    // counter step.
    static QVariantMap order(const QString &createdBy, qint64 number)
    {
        return {{u"shopId"_s, u"owner1"_s}, {u"status"_s, u"pending"_s}, {u"createdBy"_s, createdBy},
                {u"orderNumber"_s, number}, {u"total"_s, 5000.0}, {u"source"_s, u"web"_s}};
    }
};

NORVALE_CLOUD_BACKENDS(BuyerAccessRulesTest);

const QString kCounter = u"shops/owner1/shop_counter/counter"_s;

// One commit of an order and the counter, as the checkout's creation makes it: the counter set to
// `counterTo`, the order numbered `number`, with `extra` written over the order's fields.
std::function<QCoro::Task<void>(CloudDatabase &)> places(QString id, QString createdBy, qint64 number, qint64 counterTo,
                                                          QVariantMap extra = {})
{
    // The arguments are captured by value because the returned function runs later, in the case
    // loop, after places() has returned.
    return [=](CloudDatabase &db) {
        QVariantMap data{{u"shopId"_s, u"owner1"_s}, {u"status"_s, u"pending"_s}, {u"createdBy"_s, createdBy},
                         {u"orderNumber"_s, number}, {u"total"_s, 5000.0}, {u"source"_s, u"web"_s}};
        // insert() replaces the value of a key already there, so extra can override a field such
        // as status as well as add one such as clientId.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            data.insert(it.key(), it.value());
        // Both writes share one batch because an order is accepted only together with the counter
        // step that gives it its number.
        WriteBatch batch;
        batch.set(P(kCounter), {{u"lastOrderNumber"_s, counterTo}});
        batch.set(P(QString(u"shops/owner1/online_orders/"_s + id)), data);
        return db.commit(batch);
    };
}

// Drops the snapshot so that the call has the Task<void> type the case table holds; a refusal
// still passes out through co_await. The path is taken by value so that the coroutine owns it
// while suspended.
QCoro::Task<void> read(CloudDatabase &db, QString path)
{
    co_await db.get(P(path));
}

QCoro::Task<void> query(CloudDatabase &db, CloudQuery q)
{
    co_await db.get(std::move(q));
}

// One attempt by one account, and whether the rules must let it through. An empty account stands
// for a client that is signed out.
struct RightCase {
    const char *name;
    QString account;
    std::function<QCoro::Task<void>(CloudDatabase &)> call;
    bool allowed;
};

// The rows run in order against one seeded shop. Refused writes must leave no trace, since the
// allowed order further down needs the counter still at 4 and the id n1 still unused.
TEST_P(BuyerAccessRulesTest, ABuyerHasTheBuyersSideAndNothingMore)
{
    const CloudQuery orders = CloudQuery::collection(u"shops/owner1/online_orders");
    // These two build a row's call from a path or a query alone; the loop supplies the client, so
    // an attempt can be paired with whichever account the row names.
    const auto reads = [](QString path) { return [path](CloudDatabase &db) { return read(db, path); }; };
    const auto queries = [](CloudQuery q) { return [q](CloudDatabase &db) { return query(db, q); }; };
    // The allowed order commits counter 5 and number 5 over a stored 4. Number 4 with counter 5
    // fails because the two differ, and 6 with 6 fails because the counter would rise by 2. The
    // rows with an extra field use the right numbers, so only that field can be the reason for the
    // refusal.
    const RightCase cases[] = {
        // Creating an order: only pending, only its own, only the number this commit takes.
        {"with status accepted", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 5, 5, {{u"status"_s, u"accepted"_s}}), false},
        {"with a cost", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 5, 5, {{u"costInPrimaryCurrency"_s, 100.0}}), false},
        {"booked as paid", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 5, 5, {{u"cashMovementRecorded"_s, true}}), false},
        {"with loyalty awarded", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 5, 5, {{u"loyaltyPointsAwarded"_s, true}}), false},
        {"linked to a client", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 5, 5, {{u"clientId"_s, u"c1"_s}}), false},
        {"already delivered", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 5, 5, {{u"deliveredAt"_s, 1}}), false},
        {"with a cancellation", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 5, 5, {{u"cancellationReason"_s, u"x"_s}}), false},
        {"with its stock taken", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 5, 5, {{u"stockTaken"_s, true}}), false},
        {"with a move made", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 5, 5, {{u"moveId"_s, u"m1"_s}}), false},
        {"in another's name", u"buyer"_s, places(u"n1"_s, u"other"_s, 5, 5), false},
        {"with a number other than the counter's", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 4, 5), false},
        {"with a number the counter does not reach", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 6, 6), false},
        {"without raising the counter", u"buyer"_s,
         [](CloudDatabase &db) { return db.set(P(u"shops/owner1/online_orders/n1"), order(u"buyer"_s, 5)); }, false},
        {"raising the counter by 2", u"buyer"_s,
         [](CloudDatabase &db) { return db.set(P(kCounter), {{u"lastOrderNumber"_s, 6}}); }, false},
        {"writing another key into the counter", u"buyer"_s,
         [](CloudDatabase &db) { return db.set(P(kCounter), {{u"lastOrderNumber"_s, 5}, {u"x"_s, 1}}); }, false},
        // Its orders once made, and everyone else's.
        {"updating its own order", u"buyer"_s,
         [](CloudDatabase &db) { return db.update(P(u"shops/owner1/online_orders/mine"), {{u"total"_s, 1.0}}); }, false},
        {"deleting its own order", u"buyer"_s,
         [](CloudDatabase &db) { return db.deleteDocument(P(u"shops/owner1/online_orders/mine")); }, false},
        {"reading another buyer's order", u"buyer"_s, reads(u"shops/owner1/online_orders/theirs"_s), false},
        {"querying every order", u"buyer"_s, queries(orders), false},
        {"reading the shop's clients", u"buyer"_s, reads(u"shops/owner1/clients/c1"_s), false},
        {"querying the shop's clients", u"buyer"_s, queries(CloudQuery::collection(u"shops/owner1/clients")), false},
        {"reading a product outside the public copies", u"buyer"_s, reads(u"shops/owner1/products/p1"_s), false},
        {"signed out reading the counter", QString(), reads(kCounter), false},
        // What it may.
        {"reading its own order", u"buyer"_s, reads(u"shops/owner1/online_orders/mine"_s), true},
        {"reading a missing order", u"buyer"_s, reads(u"shops/owner1/online_orders/none"_s), true},
        {"querying its own orders", u"buyer"_s, queries(orders.where(u"createdBy", FilterOp::Equal, u"buyer"_s)), true},
        {"reading the counter", u"buyer"_s, reads(kCounter), true},
        {"reading a public product", u"buyer"_s, reads(u"shops/owner1/public_products/p1"_s), true},
        {"placing an order with the next number", u"buyer"_s, places(u"n1"_s, u"buyer"_s, 5, 5), true},
        // The shop's members keep the whole of its orders.
        {"owner reads a buyer's order", u"owner1"_s, reads(u"shops/owner1/online_orders/theirs"_s), true},
        {"employee queries every order", u"emp1"_s, queries(orders), true},
        {"employee accepts an order", u"emp1"_s,
         [](CloudDatabase &db) {
             // A cost is among the fields refused when a buyer creates an order, yet an employee
             // may write it together with the new status.
             return db.update(P(u"shops/owner1/online_orders/theirs"),
                              {{u"status"_s, u"accepted"_s}, {u"costInPrimaryCurrency"_s, 3000.0}});
         },
         true},
        {"owner cancels an order", u"owner1"_s,
         [](CloudDatabase &db) {
             // The buyer who made this order may not update it, while the owner may cancel it and
             // give a reason.
             return db.update(P(u"shops/owner1/online_orders/mine"),
                              {{u"status"_s, u"cancelled"_s}, {u"cancellationReason"_s, u"نفد"_s}});
         },
         true},
    };
    for (const RightCase &c : cases) {
        SCOPED_TRACE(c.name);
        // failureCode() gives an empty string for a call that succeeds, so one value covers both
        // outcomes. A failure with some other code fails the row whichever outcome it expects.
        const QString code = failureCode(c.call(client(c.account)));
        if (c.allowed)
            EXPECT_EQ(code, QString()) << c.name;
        else
            EXPECT_EQ(code, cloud_codes::permissionDenied) << c.name;
    }
    EXPECT_EQ(stored(kCounter)->value(u"lastOrderNumber"_s).toLongLong(), 5) << "only the allowed order took a number";
    // Checked with ASSERT because the next line dereferences the same lookup.
    ASSERT_TRUE(stored(u"shops/owner1/online_orders/n1").has_value());
    EXPECT_EQ(stored(u"shops/owner1/online_orders/n1")->value(u"orderNumber"_s).toLongLong(), 5);
}

// This shop has no counter document, so there is no earlier value to add 1 to: the first commit
// has to create the counter at 1 along with order number 1.
TEST_P(BuyerAccessRulesTest, AShopsFirstOrderCreatesTheCounterAtOne)
{
    seed(u"shops/fresh", {{u"ownerId"_s, u"fresh"_s}});
    // Counter and number are separate parameters, but both calls below keep them equal, so the
    // refusal of 2 and 2 comes from the starting value and not from a mismatch.
    const auto first = [](qint64 counter, qint64 number) {
        return [=](CloudDatabase &db) {
            WriteBatch batch;
            batch.set(P(u"shops/fresh/shop_counter/counter"), {{u"lastOrderNumber"_s, counter}});
            batch.set(P(u"shops/fresh/online_orders/f1"),
                      {{u"status"_s, u"pending"_s}, {u"createdBy"_s, u"buyer"_s}, {u"orderNumber"_s, number}});
            return db.commit(batch);
        };
    };
    // The refused attempt goes first and must not create the counter, or the commit after it would
    // no longer be the shop's first.
    EXPECT_EQ(failureCode(first(2, 2)(client(u"buyer"_s))), cloud_codes::permissionDenied) << "a new counter starts at 1";
    EXPECT_EQ(failureCode(first(1, 1)(client(u"buyer"_s))), QString());
    EXPECT_EQ(stored(u"shops/fresh/shop_counter/counter")->value(u"lastOrderNumber"_s).toLongLong(), 1);
}

} // namespace
