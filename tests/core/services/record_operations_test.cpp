/*
 * Checks what the local record store answers and keeps when entries are absent, valid, corrupt,
 * owned by another shop or refused on write. One table-driven test runs the reads listed by
 * members() through four box states; the other tests each set up a narrower rule about saving,
 * merging, keys, ordering or notices. Results of different types are reduced to lists of ids by
 * recordId and idsOf, so a single Answer type can compare a product, a sale or a plain map. The
 * tests work on the service that SetUp opens, and what a step leaves in a box is still there for
 * the next one, so the order of statements within a test matters.
 */
#include "local_store_fixture.h"
#include "sample_sale.h"

#include "core/base/timestamp.h"
#include "features/brands/data/brand_local_records.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/categories/data/category_local_records.h"
#include "features/clients/data/client_local_records.h"
#include "features/discounts/data/discount_local_records.h"
#include "features/employees/data/employee_local_records.h"
#include "features/expenses/data/expense_local_records.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/deposits/data/owner_transaction_local_records.h"
#include "features/products/data/product_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <QPointF>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"shop1"_s;
const QString kOther = u"shop2"_s;
const QString kArg = u"arg1"_s;  // the product, purchase order or session a listing asks for

// What a read answered: an error, none (no records) or the ids of the records, in order.
struct Answer {
    bool raised = false;
    QStringList ids;
    // Both members take part, so an error differs from an empty listing even though both carry no
    // ids.
    bool operator==(const Answer &) const = default;
};

// Used by the test framework to print a mismatch: a listing of a and c shows as [a,c], an error as
// raised. The ids are not printed for an error.
std::ostream &operator<<(std::ostream &out, const Answer &a)
{
    return out << (a.raised ? "raised" : ("[" + a.ids.join(u',').toStdString() + "]"));
}

const Answer kRaised{true, {}};
// Wraps a read that finished without an error. An empty list stands both for a record that was not
// found and for a listing with nothing in it.
Answer ids(QStringList list) { return Answer{false, std::move(list)}; }

using Call = std::function<QStringList(LocalStorageService &)>;

// Serves the reads that answer with plain maps. A map without an id gives an empty string, because
// a missing value converts to one.
QString recordId(const QVariantMap &record)
{
    return record.value(u"id"_s).toString();
}

// The id is optional here, and a missing one becomes an empty string; idsOf decides how that shows
// up in an answer.
QString recordId(const Product &product)
{
    return product.id.value_or(QString());
}

QString recordId(const CostLayer &layer)
{
    return layer.id.value_or(QString());
}

QString recordId(const ConsumedCostLayer &row)
{
    return row.id;
}

QString recordId(const Employee &record)
{
    return record.id;
}

QString recordId(const CashDrawerSession &session)
{
    return session.id.value_or(QString());
}

QString recordId(const CashMovement &movement)
{
    return movement.id.value_or(QString());
}

QString recordId(const InventoryMovement &movement)
{
    return movement.id.value_or(QString());
}

QString recordId(const Brand &record)
{
    return record.id;
}

QString recordId(const Category &record)
{
    return record.id;
}

QString recordId(const Sale &sale)
{
    return sale.id.value_or(QString());
}

QString recordId(const Client &client)
{
    return client.id.value_or(QString());
}

QString recordId(const Discount &discount)
{
    return discount.id;
}

QString recordId(const ExpenseRecord &expense)
{
    return expense.id;
}

QString recordId(const OwnerTransaction &transaction)
{
    return transaction.id;
}

// Gives one id for a record that was found and an empty list for none. A record without an id
// becomes "?", since a list holding one empty string would print as [] and look like no record at
// all. Add new recordId overloads above this template: types declared in other namespaces do not
// lead the lookup back here.
template<typename T>
QStringList idsOf(const std::optional<T> &record)
{
    return record ? QStringList{recordId(*record).isEmpty() ? u"?"_s : recordId(*record)} : QStringList{};
}

// Keeps the listing's order, so comparing two results checks the sorting as well as the
// membership. A record without an id stays in the list as an empty string.
template<typename T>
QStringList idsOf(const QList<T> &records)
{
    QStringList out;
    for (const T &r : records)
        out.append(recordId(r));
    return out;
}

// One read member: where its entries live, how a valid entry of a shop looks, and what it
// answers with no entry, with a valid one, with a corrupt one, and with another shop's entry.
// Listings are seeded with three entries a, b, c whose middle one is corrupt, which tells the
// failure codes apart: skip -> [a,c], partial -> [a], raise -> error, empty -> [].
struct Member {
    const char *name;
    // Several rows may name the same box, so the test clears it before seeding.
    QString box;
    // Builds the key under which an entry is stored; the boxes do not all use the same pattern.
    std::function<QString(const QString &shop, const QString &id)> key;
    std::function<QVariantMap(const QString &shop, const QString &id)> value;
    // Performs the read and turns its result into ids; errors pass through and are caught by
    // answer().
    Call call;
    // Chooses the seeding: a listing gets a, b and c and has b corrupted, a single read gets only
    // a and has that one corrupted.
    bool listing;
    Answer absent;
    Answer valid;
    // The only expectation that is given row by row; the other three follow from whether the row
    // is a listing.
    Answer corrupt;
    Answer otherShop;
};

// Shop shop1 and id a give shop1_a.
QString shopKey(const QString &shop, const QString &id) { return shop + u"_"_s + id; }
// Leaves the shop out of the key, so only the shopId inside the value tells the shops' entries
// apart.
QString bareKey(const QString &, const QString &id) { return id; }
// Shop shop1 and id a give order_shop1_a.
QString orderKey(const QString &shop, const QString &id) { return u"order_"_s + shop + u"_"_s + id; }

// One map that satisfies many record kinds at once. The linking fields all hold kArg, so a listing
// filtered by product, purchase order or session finds the entry.
QVariantMap withId(const QString &shop, const QString &id)
{
    // The name is derived from the id (a gives na), so sorting by name yields a, b, c as well. The
    // creation time is the same for all entries, so sorting by date leaves them tied and the
    // expected order is still that of the keys.
    return {{u"id"_s, id}, {u"shopId"_s, shop}, {u"productId"_s, kArg}, {u"purchaseOrderId"_s, kArg},
            {u"relatedPurchaseOrderId"_s, kArg}, {u"sessionId"_s, kArg},
            {u"originalCostLayerId"_s, kArg}, {u"saleId"_s, kArg}, {u"name"_s, QString(u"n"_s + id)},
            {u"role"_s, u"Cashier"_s}, {u"isActive"_s, true}, {u"costInPrimaryCurrency"_s, 1.5},
            {u"createdAt"_s, QVariant::fromValue(Timestamp(1'700'000'000, 0))}};
}

// A session needs its opener and its start besides.
QVariantMap sessionWithId(const QString &shop, const QString &id)
{
    QVariantMap session = withId(shop, id);
    session.insert(u"openedByUserId"_s, u"u1"_s);
    session.insert(u"startedAt"_s, QVariant::fromValue(Timestamp(1'700'000'000, 0)));
    return session;
}

// A movement needs its quantities besides.
QVariantMap movementWithId(const QString &shop, const QString &id)
{
    QVariantMap movement = withId(shop, id);
    for (const QString &key : {u"quantityChange"_s, u"stockBefore"_s, u"stockAfter"_s})
        movement.insert(key, 1);
    return movement;
}

// A sale needs its seller and its lines besides.
QVariantMap saleWithId(const QString &shop, const QString &id)
{
    QVariantMap sale = withId(shop, id);
    sale.insert(u"employeeId"_s, u"u1"_s);
    sale.insert(u"items"_s, QVariantList{});
    return sale;
}

// A discount carries its own id and needs its type, label and value.
QVariantMap discountWithId(const QString &shop, const QString &id)
{
    Discount discount = Discount::percentage(false, u"n"_s + id, std::nullopt, shop, 10);
    // The factory call receives no id, so it is set before encoding; the listing is compared by
    // this id.
    discount.id = id;
    return discount.toJson();
}

// An expense needs its amount and its recorder besides.
QVariantMap expenseWithId(const QString &shop, const QString &id)
{
    QVariantMap expense = withId(shop, id);
    expense.insert(u"amountIqd"_s, 500.0);
    expense.insert(u"userId"_s, u"u1"_s);
    return expense;
}

// An owner transaction needs its recorder, amount, date and kind besides.
QVariantMap ownerTransactionWithId(const QString &shop, const QString &id)
{
    // Takes the amount and the recorder from the expense map, so a change there also changes the
    // owner transactions seeded here.
    QVariantMap transaction = expenseWithId(shop, id);
    transaction.insert(u"date"_s, u"2024-03-01T10:00:00.000"_s);
    transaction.insert(u"type"_s, u"deposit"_s);
    return transaction;
}

// Answers for a listing given its failure code.
Answer listSkip() { return ids({u"a"_s, u"c"_s}); }
// Reading stops at the corrupt b: what came before is kept, and c is lost although it is valid.
Answer listPartial() { return ids({u"a"_s}); }
// One corrupt entry costs the whole listing, including the valid a and c.
Answer listEmpty() { return ids({}); }

// Builds the table that the first test walks through. Each row records the answer its read gives
// today for a corrupt entry, and those answers differ between record kinds on purpose of the
// table, so a changed failure code shows up as a failing row. The calls receive the service as an
// argument and keep no reference to it.
std::vector<Member> members()
{
    const Answer none = ids({});
    const Answer one = ids({u"a"_s});
    const Answer all = ids({u"a"_s, u"b"_s, u"c"_s});
    std::vector<Member> m;
    using Value = std::function<QVariantMap(const QString &, const QString &)>;
    // Adds a read of one record, always asked for id a. Absent and foreign entries must both
    // answer none; the corrupt answer comes from the row. Pass a value builder only where withId
    // lacks fields that the record needs.
    const auto get = [&](const char *name, QString box, auto key, auto fn, Answer corrupt, Value value = withId) {
        // The read is captured by copy because the stored call outlives this helper's arguments.
        m.push_back({name, box, key, value, [fn](LocalStorageService &s) { return idsOf(fn(s, u"a"_s)); }, false, none,
                     one, corrupt, none});
    };
    // Adds a listing. With valid entries it must return a, b and c in that order, and nothing for
    // an empty box or one holding only another shop's entry.
    const auto list = [&](const char *name, QString box, auto key, auto fn, Answer corrupt, Value value = withId) {
        m.push_back({name, box, key, value, [fn](LocalStorageService &s) { return idsOf(fn(s)); }, true, none, all,
                     corrupt, none});
    };
    using S = LocalStorageService;
    // clang-format off
    get("getProduct", u"products"_s, shopKey, [](S &s, QString id) { return ProductLocalRecords(s).getProduct(kShop, id); }, none);
    list("getAllProducts", u"products"_s, shopKey, [](S &s) { return ProductLocalRecords(s).getAllProducts(kShop); }, listSkip());
    get("getSale", u"sales"_s, shopKey, [](S &s, QString id) { return SaleLocalRecords(s).getSale(kShop, id); }, none, saleWithId);
    list("getAllSales", u"sales"_s, shopKey, [](S &s) { return SaleLocalRecords(s).getAllSales(kShop); }, listSkip(), saleWithId);
    get("getClient", u"clients"_s, shopKey, [](S &s, QString id) { return ClientLocalRecords(s).getClient(kShop, id); }, none);
    list("getAllClients", u"clients"_s, shopKey, [](S &s) { return ClientLocalRecords(s).getAllClients(kShop); }, listSkip());
    // Asks for the variants of product kArg, which withId stores as the productId of each entry.
    list("getProductVariants", u"product_variants"_s, shopKey, [](S &s) { return s.getProductVariants(kShop, kArg); }, listPartial());
    get("getCompositeProduct", u"composite_products"_s, shopKey, [](S &s, QString id) { return s.getCompositeProduct(kShop, id); }, none);
    list("getAllCompositeProducts", u"composite_products"_s, shopKey, [](S &s) { return s.getAllCompositeProducts(kShop); }, listPartial());
    get("getCostLayer", u"cost_layers"_s, shopKey, [](S &s, QString id) { return InventoryLocalRecords(s).getCostLayer(kShop, id); }, none);
    list("getAllCostLayers", u"cost_layers"_s, shopKey, [](S &s) { return InventoryLocalRecords(s).getAllCostLayers(kShop); }, listSkip());
    // Reads the same box as the row above, yet raises where that one skips. The failure code
    // belongs to the read, not to the box or the record type.
    list("getCostLayersByPurchaseOrder", u"cost_layers"_s, shopKey, [](S &s) { return InventoryLocalRecords(s).getCostLayersByPurchaseOrder(kShop, kArg); }, kRaised);
    list("getAllConsumedCostLayers", u"consumed_cost_layers"_s, shopKey, [](S &s) { return InventoryLocalRecords(s).getAllConsumedCostLayers(kShop); }, listSkip());
    // Values that are not maps are passed over by this listing before any conversion.
    list("getAllInventoryMovements", u"inventory_movements"_s, shopKey, [](S &s) { return InventoryLocalRecords(s).getAllInventoryMovements(kShop); }, listSkip(), movementWithId);
    // Raises on the entry that the listing of all movements passes over, the same split as for the
    // cost layers.
    list("getInventoryMovementsByPurchaseOrder", u"inventory_movements"_s, shopKey, [](S &s) { return InventoryLocalRecords(s).getInventoryMovementsByPurchaseOrder(kShop, kArg); }, kRaised, movementWithId);
    get("getBrand", u"brands"_s, shopKey, [](S &s, QString id) { return BrandLocalRecords(s).getBrand(kShop, id); }, none);
    // A single corrupt brand empties the listing, while the categories in the next row lose only
    // the corrupt one.
    list("getAllBrands", u"brands"_s, shopKey, [](S &s) { return BrandLocalRecords(s).getAllBrands(kShop); }, listEmpty());
    list("getAllCategories", u"categories"_s, shopKey, [](S &s) { return CategoryLocalRecords(s).getAllCategories(kShop); }, listSkip());
    list("getAllDiscounts", u"discounts"_s, shopKey, [](S &s) { return DiscountLocalRecords(s).getAllDiscounts(kShop); }, listSkip(), discountWithId);
    get("getSupplier", u"suppliers"_s, shopKey, [](S &s, QString id) { return s.getSupplier(kShop, id); }, none);
    list("getAllSuppliers", u"suppliers"_s, shopKey, [](S &s) { return s.getAllSuppliers(kShop); }, listSkip());
    get("getPurchaseOrder", u"purchase_orders"_s, shopKey, [](S &s, QString id) { return s.getPurchaseOrder(kShop, id); }, none);
    // The listing raises although the single read of a corrupt purchase order answers none.
    list("getAllPurchaseOrders", u"purchase_orders"_s, shopKey, [](S &s) { return s.getAllPurchaseOrders(kShop); }, kRaised);
    get("getEmployee", u"employees"_s, shopKey, [](S &s, QString id) { return EmployeeLocalRecords(s).getEmployee(kShop, id); }, none);
    // Like the brands, the employees are all lost from the listing when one entry is corrupt.
    list("getAllEmployees", u"employees"_s, shopKey, [](S &s) { return EmployeeLocalRecords(s).getAllEmployees(kShop); }, listEmpty());
    list("getAllReturns", u"returns"_s, shopKey, [](S &s) { return s.getAllReturns(kShop); }, kRaised);
    get("getInstallmentPlan", u"installment_plans"_s, shopKey, [](S &s, QString id) { return s.getInstallmentPlan(kShop, id); }, none);
    list("getAllInstallmentPlans", u"installment_plans"_s, shopKey, [](S &s) { return s.getAllInstallmentPlans(kShop); }, listSkip());
    list("getAllInstallmentPayments", u"installment_payments"_s, shopKey, [](S &s) { return s.getAllInstallmentPayments(kShop); }, listSkip());
    get("getSerialNumberById", u"serial_numbers"_s, shopKey, [](S &s, QString id) { return s.getSerialNumberById(kShop, id); }, none);
    // Keeps the serial numbers that come before the corrupt one, so the result depends on the
    // order of the keys.
    list("getAllSerialNumbers", u"serial_numbers"_s, shopKey, [](S &s) { return s.getAllSerialNumbers(kShop); }, listPartial());
    list("getAllExpenses", u"expenses"_s, shopKey, [](S &s) { return ExpenseLocalRecords(s).getAllExpenses(kShop); }, listSkip(), expenseWithId);
    list("getAllOwnerTransactions", u"owner_transactions"_s, shopKey, [](S &s) { return OwnerTransactionLocalRecords(s).getAllOwnerTransactions(kShop); }, listSkip(), ownerTransactionWithId);
    get("getCashDrawerSession", u"cash_drawer_sessions"_s, shopKey, [](S &s, QString id) { return CashDrawerLocalRecords(s).getCashDrawerSession(kShop, id); }, kRaised, sessionWithId);
    // Skips the entry on which the single read of a session raises, the reverse of the purchase
    // orders.
    list("getAllCashDrawerSessions", u"cash_drawer_sessions"_s, shopKey, [](S &s) { return CashDrawerLocalRecords(s).getAllCashDrawerSessions(kShop); }, listSkip(), sessionWithId);
    // The keys carry no shop, so the foreign entry in the last stage has the very key a that this
    // shop's entry had, and only its shopId keeps it out.
    list("getAllCashMovements", u"cash_movements"_s, bareKey, [](S &s) { return CashDrawerLocalRecords(s).getAllCashMovements(kShop); }, listSkip());
    // Needs both the shop and the session to match; withId stores kArg as the sessionId.
    list("getSessionCashMovements", u"cash_movements"_s, bareKey, [](S &s) { return CashDrawerLocalRecords(s).getSessionCashMovements(kShop, kArg); }, listSkip());
    get("getCustomerReport", u"customer_reports"_s, shopKey, [](S &s, QString id) { return s.getCustomerReport(kShop, id); }, none);
    get("getSupplierReport", u"supplier_reports"_s, shopKey, [](S &s, QString id) { return s.getSupplierReport(kShop, id); }, kRaised);
    get("getOnlineOrder", u"online_orders"_s, orderKey, [](S &s, QString id) { return s.getOnlineOrder(kShop, id); }, none);
    // The id a is expected although the box key is order_shop1_a, so the prefix and the shop must
    // not end up in the id.
    list("getAllOnlineOrders", u"online_orders"_s, orderKey, [](S &s) { return s.getAllOnlineOrders(kShop); }, listSkip());
    // clang-format on
    return m;
}

// Runs a read and folds its outcome into an Answer. Any std::exception counts as raised, whatever
// its type; tests that care about the type use EXPECT_THROW instead.
Answer answer(const Call &call, LocalStorageService &service)
{
    try {
        return ids(call(service));
    } catch (const std::exception &) {
        return kRaised;
    }
}

// Opens the service before each test and adds a way to write raw entries.
class RecordOperationsTest : public LocalStoreFixture {
protected:
    void SetUp() override { openService(); }
    // Puts a value straight into a box, past the service's save methods, so that a test can store
    // entries those methods would not produce, such as a text in place of a map. The box must be
    // open, because its handle is used without a check.
    void seed(const QString &box, const QString &key, const QVariant &value)
    {
        m_service->store()->openedBox(box)->put(key, value);
    }
};

// Takes each row through four stages in a fixed order: empty, valid, corrupt, foreign. The corrupt
// stage builds on the entries of the valid one, so it must follow directly without clearing the
// box.
TEST_F(RecordOperationsTest, EveryReadAnswersAsItsFailureCodeSaysForAbsentValidCorruptAndForeignEntries)
{
    for (const Member &member : members()) {
        // All rows share the same expectations below, so the name is what identifies the failing
        // read.
        SCOPED_TRACE(member.name);
        const auto box = m_service->store()->openedBox(member.box);
        ASSERT_TRUE(box);
        box->clear();
        EXPECT_EQ(answer(member.call, *m_service), member.absent) << "absent";

        box->clear();
        for (const QString &id : {u"a"_s, u"b"_s, u"c"_s}) {
            // A single read gets only a; b and c would play no part in its answer.
            if (member.listing || id == u"a"_s)
                seed(member.box, member.key(kShop, id), member.value(kShop, id));
        }
        // For a listing this also checks the order, since the ids are compared as a list.
        EXPECT_EQ(answer(member.call, *m_service), member.valid) << "valid";

        // The corrupt entry: a text where a map belongs.
        seed(member.box, member.key(kShop, member.listing ? u"b"_s : u"a"_s), u"garbage"_s);
        EXPECT_EQ(answer(member.call, *m_service), member.corrupt) << "corrupt";

        // Removes the corrupt entry and this shop's valid ones, so that nothing but the foreign
        // entry can influence the last answer.
        box->clear();
        // The id is again a, so a single read looks for an id that does exist, only in another
        // shop, and must still find nothing.
        seed(member.box, member.key(kOther, u"a"_s), member.value(kOther, u"a"_s));
        EXPECT_EQ(answer(member.call, *m_service), member.otherShop) << "other shop";
    }
}

// The calls are stored as lambdas and run only after the three boxes have been seeded.
TEST_F(RecordOperationsTest, ReadsOfSingleKeyRecordsRaiseOnAnUnreadableEntry)
{
    // These members have no shop-and-id key; each raises on a value that is not a map.
    const std::pair<QString, std::function<void()>> rows[] = {
        {u"cash_drawer_sessions"_s, [&] { CashDrawerLocalRecords(*m_service).getCurrentOpenSession(kShop); }},
        {u"exchange_rates"_s, [&] { m_service->getExchangeRate(kShop); }},
        {u"shops"_s, [&] { m_service->getShop(kShop); }},
    };
    // This entry shares the box with the sessions themselves; its key ends in _current_session
    // where theirs end in the session id.
    seed(u"cash_drawer_sessions"_s, kShop + u"_current_session"_s, u"garbage"_s);
    seed(u"exchange_rates"_s, kShop, u"garbage"_s);
    seed(u"shops"_s, kShop, u"garbage"_s);
    for (const auto &[box, call] : rows) {
        SCOPED_TRACE(box.toStdString());
        // Stricter than answer(): the error has to be an AppError.
        EXPECT_THROW(call(), AppError);
    }
}

// Lists saves whose write is made to fail and checks which of them report it. Callers of the quiet
// ones learn nothing of the failure, so moving a save from one group to the other changes what its
// callers must handle.
TEST_F(RecordOperationsTest, FailedSavesAreQuietOnlyWhereNothingIsLost)
{
    // A value the store can't keep makes the put itself fail.
    const QVariantMap bad{{u"id"_s, u"x1"_s}, {u"shopId"_s, kShop}, {u"point"_s, QPointF(1, 2)}};
    struct Row {
        const char *name;
        std::function<void()> call;
        // True where the error must reach the caller as a BoxStoreError, false where the save must
        // return normally.
        bool raises;
    };
    const Row rows[] = {
        // A brand and a category always encode; their boxes reopened inside a write group fail.
        {"saveBrand",
         [&] {
             // Closing comes first, so that the save has to reopen the box while the group is
             // alive.
             m_service->store()->closeBox(u"brands"_s);
             // The group lasts until the end of the lambda, so the save below runs inside it.
             WriteGroup group(*m_service->store());
             BrandLocalRecords(*m_service).saveBrand(kShop, Brand{u"x1"_s, u"n"_s, {}, {}, kShop, {}, {}, true});
         },
         false},
        // An employee record always encodes; its box reopened inside a write group fails instead.
        {"saveEmployee",
         [&] {
             m_service->store()->closeBox(u"employees"_s);
             WriteGroup group(*m_service->store());
             EmployeeLocalRecords(*m_service).saveEmployee(kShop, Employee{u"x1"_s, kShop, u"n"_s, u"Cashier"_s});
         },
         false},
        {"saveCustomerReport", [&] { m_service->saveCustomerReport(kShop, u"r"_s, bad); }, false},
        {"savePendingOnlineOrder", [&] { m_service->savePendingOnlineOrder(u"k1"_s, bad); }, true},
        {"storeBrand",
         [&] {
             // The same failing setup as for saveBrand, with the opposite outcome: the two methods
             // differ in whether the caller hears of the failure.
             m_service->store()->closeBox(u"brands"_s);
             WriteGroup group(*m_service->store());
             BrandLocalRecords(*m_service).storeBrand(kShop, Brand{u"x1"_s, u"n"_s, {}, {}, kShop, {}, {}, true});
         },
         true},
        {"saveCategory",
         [&] {
             // Repeats the setup of the brand rows, but here the plain save raises too.
             m_service->store()->closeBox(u"categories"_s);
             WriteGroup group(*m_service->store());
             CategoryLocalRecords(*m_service).saveCategory(kShop, Category{u"c1"_s, u"n"_s, kShop, {}, {}, 0, {}});
         },
         true},
        {"saveSupplierReport", [&] { m_service->saveSupplierReport(kShop, u"r"_s, bad); }, true},
        {"saveSale",
         [&] {
             // The sale is ordinary except for its customer info, which carries the value the
             // store can't keep into the encoded record.
             Sale sale = saleWithTotal(kShop, u"x1"_s, 1);
             sale.customerInfo = QVariantMap{{u"point"_s, QPointF(1, 2)}};
             SaleLocalRecords(*m_service).saveSale(kShop, sale);
         },
         true},
        {"saveOnlineOrder", [&] { m_service->saveOnlineOrder(bad); }, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.raises)
            EXPECT_THROW(row.call(), BoxStoreError);
        else
            EXPECT_NO_THROW(row.call());
    }
    // The save that raised must not have left an entry behind under its key.
    EXPECT_FALSE(m_service->isPendingOnlineOrder(u"k1"_s));
    // Neither of the two failed brand saves stored the brand, including the one that stayed quiet.
    EXPECT_FALSE(BrandLocalRecords(*m_service).getBrand(kShop, u"x1"_s).has_value());
}

// The same delete is tried twice, before and after a read, to show that the read is what makes the
// box usable again.
TEST_F(RecordOperationsTest, AClosedHandleFailsOnlyTheOperationsThatUseItAsItStands)
{
    m_service->saveSupplier(kShop, {{u"id"_s, u"s1"_s}, {u"name"_s, u"مورد"_s}});
    // The supplier stays stored; only the open handle goes away.
    m_service->store()->closeBox(u"suppliers"_s);
    // Deleting does not reopen the box, so it raises, and the supplier is still found by the read
    // that follows.
    EXPECT_THROW(m_service->deleteSupplier(kShop, u"s1"_s), BoxStoreError);
    // The reopening operations bring the box back under its own name.
    EXPECT_TRUE(m_service->getSupplier(kShop, u"s1"_s).has_value());
    // Succeeds this time because the read above has reopened the box.
    m_service->deleteSupplier(kShop, u"s1"_s);
    EXPECT_FALSE(m_service->getSupplier(kShop, u"s1"_s).has_value());
}

// Saves over the same id with and without gaps to show which fields are carried over from the
// stored client: only the opening balance details and the creation time.
TEST_F(RecordOperationsTest, SavingAClientKeepsTheStoredFieldsOnlyTheStoredCopyHas)
{
    Client first(kShop, u"قديم"_s);
    first.id = u"c1"_s;
    first.openingBalanceDetails = u"دين سابق"_s;
    // The second part is not zero, so the later comparison also shows that it survives storing and
    // merging.
    first.createdAt = Timestamp(1'700'000'000, 500'000);
    first.phoneNumber = u"0770"_s;
    ClientLocalRecords(*m_service).saveClient(kShop, first);

    // No details and the zero timestamp: both come from the stored client, the rest is new.
    Client fresh(kShop, u"جديد"_s);
    // The same id makes this a save over the first client instead of a new record.
    fresh.id = u"c1"_s;
    // A zero timestamp counts as missing, so the stored creation time is to be used in its place.
    fresh.createdAt = Timestamp();
    ClientLocalRecords(*m_service).saveClient(kShop, fresh);
    auto stored = ClientLocalRecords(*m_service).getClient(kShop, u"c1"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, u"جديد"_s);
    EXPECT_EQ(stored->openingBalanceDetails, u"دين سابق"_s);
    EXPECT_EQ(stored->createdAt, Timestamp(1'700'000'000, 500'000));
    // The phone number is not among the merged fields: leaving it out of the new client erases the
    // stored 0770.
    EXPECT_FALSE(stored->phoneNumber.has_value());
    // The update time comes from the client being saved, not from the stored one.
    EXPECT_EQ(stored->updatedAt, fresh.updatedAt);

    // A client with neither gap replaces the stored one entirely.
    Client later(kShop, u"جديد"_s);
    later.id = u"c1"_s;
    later.openingBalanceDetails = u"لا شيء"_s;
    // Differs from the stored time, so the comparison of whole clients below would fail if the old
    // creation time were still carried over.
    later.createdAt = Timestamp(1'800'000'000, 0);
    ClientLocalRecords(*m_service).saveClient(kShop, later);
    EXPECT_EQ(ClientLocalRecords(*m_service).getClient(kShop, u"c1"_s), later);

    // A stored entry that is no client merges nothing and is replaced.
    m_service->store()->openedBox(u"clients"_s)->put(u"shop1_c2"_s, QVariantMap{{u"name"_s, 5}});
    // A copy of the client that has both gaps, so a merge with the entry above would show.
    Client replacing = fresh;
    replacing.id = u"c2"_s;
    ClientLocalRecords(*m_service).saveClient(kShop, replacing);
    // Both gaps remain: the zero creation time is stored as it is when there is nothing to take it
    // from.
    EXPECT_EQ(ClientLocalRecords(*m_service).getClient(kShop, u"c2"_s), replacing);

    // Without an id the save is refused with an error.
    EXPECT_THROW(ClientLocalRecords(*m_service).saveClient(kShop, Client(kShop, u"بلا رقم"_s)), AppError);
}

// Follows the extra entry that names a shop's open session through opening, closing and clearing.
// The steps build on each other, so inserting one changes what the later checks see.
TEST_F(RecordOperationsTest, TheCurrentSessionPointerFollowsOpeningAndClosing)
{
    // Any status text other than open gives a closed session.
    const auto session = [](const QString &id, const QString &status) {
        CashDrawerSession s;
        s.id = id;
        s.shopId = kShop;
        s.openedByUserId = u"u1"_s;
        s.status = status == u"open"_s ? CashDrawerStatus::open : CashDrawerStatus::closed;
        return s;
    };
    const auto box = m_service->store()->openedBox(u"cash_drawer_sessions"_s);

    CashDrawerLocalRecords(*m_service).saveCashDrawerSession(session(u"s1"_s, u"open"_s));
    // Saving one open session writes two entries, the pointer and the session itself.
    EXPECT_EQ(box->keys(), (QStringList{u"shop1_current_session"_s, u"shop1_s1"_s}));
    // The pointer's key also begins with the shop, yet it must not be listed as a session.
    EXPECT_EQ(idsOf(CashDrawerLocalRecords(*m_service).getAllCashDrawerSessions(kShop)), QStringList{u"s1"_s});

    // Closing another session leaves the pointer naming the open one.
    CashDrawerLocalRecords(*m_service).saveCashDrawerSession(session(u"s0"_s, u"closed"_s));
    // s0 is saved as closed while s1 is open; clearing the pointer on any closed session would
    // lose s1 here.
    EXPECT_EQ(CashDrawerLocalRecords(*m_service).getCurrentOpenSession(kShop)->id, u"s1"_s);

    // Now the session that the pointer names is closed, and this removes the pointer.
    CashDrawerLocalRecords(*m_service).saveCashDrawerSession(session(u"s1"_s, u"closed"_s));
    EXPECT_FALSE(CashDrawerLocalRecords(*m_service).getCurrentOpenSession(kShop).has_value());
    // Closing ends only the pointer; both sessions remain in the listing.
    EXPECT_EQ(idsOf(CashDrawerLocalRecords(*m_service).getAllCashDrawerSessions(kShop)), (QStringList{u"s0"_s, u"s1"_s}));

    CashDrawerLocalRecords(*m_service).saveCashDrawerSession(session(u"s2"_s, u"open"_s));
    // Drops the pointer without saving s2 as closed.
    CashDrawerLocalRecords(*m_service).clearCurrentOpenSession(kShop);
    EXPECT_FALSE(CashDrawerLocalRecords(*m_service).getCurrentOpenSession(kShop).has_value());
    // Clearing when there is no pointer left is no error.
    EXPECT_NO_THROW(CashDrawerLocalRecords(*m_service).clearCurrentOpenSession(kShop));
}

TEST_F(RecordOperationsTest, BrandsAreActiveOnesInCharacterCodeOrder)
{
    const auto brand = [](const QString &id, const QString &name, bool active) {
        Brand b;
        b.id = id;
        b.name = name;
        b.shopId = kShop;
        b.isActive = active;
        return b;
    };
    // The ids run opposite to the expected order of names, so a listing in key order would fail
    // the check.
    BrandLocalRecords(*m_service).saveBrand(kShop, brand(u"b1"_s, u"سامسونج"_s, true));
    BrandLocalRecords(*m_service).saveBrand(kShop, brand(u"b2"_s, u"apple"_s, true));
    BrandLocalRecords(*m_service).saveBrand(kShop, brand(u"b3"_s, u"Apple"_s, true));
    // Inactive, so it must be left out. By character code it would otherwise stand between Apple
    // and apple, as Z is 90 and a is 97.
    BrandLocalRecords(*m_service).saveBrand(kShop, brand(u"b4"_s, u"Zeta"_s, false));
    QStringList names;
    for (const auto &b : BrandLocalRecords(*m_service).getAllBrands(kShop))
        names.append(b.name);
    // Capital A is 65, small a is 97 and Arabic letters come far later, so this order holds
    // without regard to language or case rules.
    EXPECT_EQ(names, (QStringList{u"Apple"_s, u"apple"_s, u"سامسونج"_s}));
}

TEST_F(RecordOperationsTest, CashMovementsComeNewestFirstAndSessionMovementsInKeyOrder)
{
    // The time is given as a plain number of milliseconds, and the map has no id, so an id in a
    // listing can only come from the key.
    const auto movement = [](qint64 ms, const QString &session) {
        return QVariantMap{{u"shopId"_s, kShop}, {u"sessionId"_s, session}, {u"createdAt"_s, ms}};
    };
    seed(u"cash_movements"_s, u"m1"_s, movement(1000, u"s1"_s));
    seed(u"cash_movements"_s, u"m2"_s, movement(3000, u"s1"_s));
    seed(u"cash_movements"_s, u"m3"_s, movement(2000, u"s2"_s));
    // The newest movement of all, but of another shop; a listing that sorted without filtering
    // would put it first.
    seed(u"cash_movements"_s, u"m4"_s, QVariantMap{{u"shopId"_s, kOther}, {u"createdAt"_s, 9000}});
    // The times are 3000, 2000 and 1000, and the ids are those of the keys.
    EXPECT_EQ(idsOf(CashDrawerLocalRecords(*m_service).getAllCashMovements(kShop)), (QStringList{u"m2"_s, u"m3"_s, u"m1"_s}));
    // The id of a session listing is the one the stored map carries (none here).
    EXPECT_EQ(CashDrawerLocalRecords(*m_service).getSessionCashMovements(kShop, u"s1"_s).size(), 2);
    // m1 with 1000 comes before m2 with 3000, the reverse of the listing of all movements.
    EXPECT_EQ(CashDrawerLocalRecords(*m_service).getSessionCashMovements(kShop, u"s1"_s).at(0).createdAt.toMillis(), 1000);
    EXPECT_FALSE(CashDrawerLocalRecords(*m_service).getSessionCashMovements(kShop, u"s1"_s).at(0).id.has_value());
}

// Covers the way of an order through saving and reading, then the sorting of the listing, with
// orders added one after another.
TEST_F(RecordOperationsTest, OnlineOrdersRoundTripAndStayWithTheirShop)
{
    const QVariantMap order{{u"id"_s, u"o1"_s}, {u"shopId"_s, kShop}, {u"status"_s, u"pending"_s},
                            {u"items"_s, QVariantList{QVariantMap{{u"productId"_s, u"p1"_s}, {u"qty"_s, 2}}}},
                            {u"createdAt"_s, QVariant::fromValue(Timestamp(1'700'000'000, 0))}};
    // Saving hands the order back with its id, though the stored map lacks it.
    EXPECT_EQ(m_service->saveOnlineOrder(order), order);
    EXPECT_EQ(m_service->getOnlineOrder(kShop, u"o1"_s), order);
    // The id is kept only in the key order_shop1_o1, so the read that returned the full order
    // above had to put it back.
    EXPECT_FALSE(m_service->store()->openedBox(u"online_orders"_s)->get(u"order_shop1_o1"_s).toMap().contains(u"id"_s));
    QVariantMap newer = order;
    newer[u"id"_s] = u"o2"_s;
    newer[u"createdAt"_s] = QVariant::fromValue(Timestamp(1'800'000'000, 0));
    m_service->saveOnlineOrder(newer);
    // The later date comes first, although o1 sorts before o2 by key.
    EXPECT_EQ(idsOf(m_service->getAllOnlineOrders(kShop)), (QStringList{u"o2"_s, u"o1"_s}));
    EXPECT_TRUE(m_service->getAllOnlineOrders(kOther).isEmpty());
    // Equal dates keep the keys' order; an order without a readable date goes last.
    QVariantMap sameDay = order;
    sameDay[u"id"_s] = u"o3"_s;
    m_service->saveOnlineOrder(sameDay);
    QVariantMap undated = order;
    undated[u"id"_s] = u"o0"_s;
    undated[u"createdAt"_s] = u"soon"_s;
    m_service->saveOnlineOrder(undated);
    // o2 has the latest date, o1 and o3 tie and follow their keys, and o0 goes last because "soon"
    // is no date, even though its key sorts first.
    EXPECT_EQ(idsOf(m_service->getAllOnlineOrders(kShop)), (QStringList{u"o2"_s, u"o1"_s, u"o3"_s, u"o0"_s}));
}

// The key is whatever the caller passes; neither the shop nor an id from the map goes into it.
TEST_F(RecordOperationsTest, PendingOnlineOrdersAreKeptUnderTheCallersKey)
{
    EXPECT_FALSE(m_service->isPendingOnlineOrder(u"client-1"_s));
    m_service->savePendingOnlineOrder(u"client-1"_s, {{u"shopId"_s, kShop}, {u"total"_s, 5000}});
    m_service->savePendingOnlineOrder(u"client-2"_s, {{u"shopId"_s, kOther}});
    EXPECT_TRUE(m_service->isPendingOnlineOrder(u"client-1"_s));
    const auto pending = m_service->getPendingOnlineOrders();
    // Both shops' orders come back together, since this listing takes no shop. A caller that wants
    // one shop must look at the shopId.
    EXPECT_EQ(pending.keys(), (QStringList{u"client-1"_s, u"client-2"_s}));
    EXPECT_EQ(pending.value(u"client-1"_s).value(u"total"_s), 5000);
    m_service->removePendingOnlineOrder(u"client-1"_s);
    EXPECT_FALSE(m_service->isPendingOnlineOrder(u"client-1"_s));
}

// Saves records of several kinds and then looks for them under the keys they should have: from the
// id in the map, from an argument, or from the shop alone.
TEST_F(RecordOperationsTest, KeysComeFromTheRightPlaceForEachRecordKind)
{
    m_service->saveReturn(kShop, {{u"id"_s, u"r1"_s}, {u"amount"_s, 10}});
    runAdvancing(m_service->saveAuditEntry(kShop, {{u"id"_s, u"a1"_s}}), m_clock);
    m_service->saveExchangeRate(kShop, {{u"rate"_s, 1500}});
    m_service->saveShop(kShop, {{u"name"_s, u"متجر"_s}, {u"ownerId"_s, u"u1"_s}});
    // Stored under u1, the first argument; the _shopId in the map is kept as an ordinary field and
    // does not change the key.
    m_service->saveShop(u"u1"_s, {{u"name"_s, u"متجر"_s}, {u"ownerId"_s, u"u1"_s}, {u"_shopId"_s, kShop}});
    // This map has no id, so the listing has to supply sn1 from the save.
    m_service->saveSerialNumber(kShop, u"sn1"_s, {{u"serial"_s, u"X"_s}});
    m_service->saveSerialNumber(kShop, u"sn2"_s, {{u"id"_s, u"own"_s}});

    EXPECT_TRUE(m_service->store()->openedBox(u"returns"_s)->containsKey(u"shop1_r1"_s));
    EXPECT_TRUE(m_service->store()->openBox(u"audit_entries"_s)->containsKey(u"shop1_a1"_s));
    EXPECT_EQ(m_service->getExchangeRate(kShop)->value(u"rate"_s), 1500);
    EXPECT_EQ(m_service->getShop(u"u1"_s)->value(u"_shopId"_s).toString(), kShop);
    // For sn2 the id inside the map wins over the one it was saved with, so the listing shows own.
    EXPECT_EQ(idsOf(m_service->getAllSerialNumbers(kShop)), (QStringList{u"sn1"_s, u"own"_s}));
}

// The least a product needs for these tests: an id and a shop.
Product productWithId(const QString &id)
{
    Product product;
    product.id = id;
    product.shopId = kShop;
    return product;
}

TEST_F(RecordOperationsTest, ABatchOfProductsSendsOneNoticeAndADeleteOneEach)
{
    // Attached before the batch, so the counts below run on from the first write.
    QSignalSpy notices(m_service.get(), &LocalStorageService::productsChanged);
    ProductLocalRecords(*m_service).saveProductsBatch(kShop, {productWithId(u"p1"_s), productWithId(u"p2"_s), productWithId(u"p3"_s)});
    EXPECT_EQ(idsOf(ProductLocalRecords(*m_service).getAllProducts(kShop)), (QStringList{u"p1"_s, u"p2"_s, u"p3"_s}));
    // Three products, one notice: listeners are not told of each product in a batch.
    EXPECT_EQ(notices.count(), 1);
    ProductLocalRecords(*m_service).deleteProduct(kShop, u"p3"_s);
    ProductLocalRecords(*m_service).deleteProduct(kShop, u"p3"_s);  // deleting what is gone succeeds
    // One notice for the batch and one for each delete, including the second, which found nothing
    // to remove.
    EXPECT_EQ(notices.count(), 3);
    EXPECT_FALSE(ProductLocalRecords(*m_service).getProduct(kShop, u"p3"_s).has_value());
}

// A batch lands whole and stays across a restart; an id given twice keeps its last product, as
// one save after the other would.
TEST_F(RecordOperationsTest, ABatchOfProductsIsOnDiskAsTheLastSaveOfEachIdLeftIt)
{
    const auto named = [](const QString &id, const QString &name) {
        Product product = productWithId(id);
        product.name = name;
        return product;
    };
    struct Row {
        const char *name;
        // Saved one at a time before the batch, to see what the batch replaces and what it leaves
        // alone.
        QList<Product> before;
        QList<Product> batch;
        QMap<QString, QString> names;  // id -> name after the restart
    };
    const Row rows[] = {
        {"new ids", {}, {named(u"p1"_s, u"أ"_s), named(u"p2"_s, u"ب"_s)}, {{u"p1"_s, u"أ"_s}, {u"p2"_s, u"ب"_s}}},
        {"one id twice", {}, {named(u"p1"_s, u"أ"_s), named(u"p1"_s, u"ب"_s)}, {{u"p1"_s, u"ب"_s}}},
        {"over saved ones",
         {named(u"p1"_s, u"س"_s), named(u"p2"_s, u"ص"_s)},
         {named(u"p2"_s, u"ع"_s), named(u"p3"_s, u"غ"_s)},
         {{u"p1"_s, u"س"_s}, {u"p2"_s, u"ع"_s}, {u"p3"_s, u"غ"_s}}},
        {"an empty batch", {named(u"p1"_s, u"س"_s)}, {}, {{u"p1"_s, u"س"_s}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Products of the previous row have survived the restart and would mix with this row's.
        m_service->store()->openedBox(u"products"_s)->clear();
        for (const Product &product : row.before)
            ProductLocalRecords(*m_service).saveProduct(kShop, product);
        // Created after the single saves, so their notices are not counted.
        QSignalSpy notices(m_service.get(), &LocalStorageService::productsChanged);
        ProductLocalRecords(*m_service).saveProductsBatch(kShop, row.batch);
        // Holds for the empty batch too: it changes nothing but still sends its notice.
        EXPECT_EQ(notices.count(), 1);
        // Closing and reopening the service makes the listing come from what was written to disk,
        // not from what was held in memory.
        closeService();
        openService();
        QMap<QString, QString> names;
        for (const Product &product : ProductLocalRecords(*m_service).getAllProducts(kShop))
            names.insert(*product.id, product.name);
        // Compares the name under each id and so shows which save won; the order of the listing
        // plays no part here.
        EXPECT_EQ(names, row.names);
    }
}

// Guards against a listing that is remembered and goes stale. The steps are cumulative: the ids
// expected in each one result from all the changes before it.
TEST_F(RecordOperationsTest, AProductListingFollowsEveryChangeOfItsShopWhoeverWritesTheBox)
{
    ProductLocalRecords(*m_service).saveProductsBatch(kShop, {productWithId(u"p1"_s), productWithId(u"p2"_s)});
    // Kept until the end, to check that the later changes do not alter it.
    const QList<Product> first = ProductLocalRecords(*m_service).getAllProducts(kShop);
    ASSERT_EQ(idsOf(first), (QStringList{u"p1"_s, u"p2"_s}));
    // Fetches the handle anew on each use instead of keeping one.
    const auto box = [this] { return m_service->store()->openedBox(u"products"_s); };
    struct Step {
        const char *label;
        std::function<void()> change;
        QStringList ids;
    };
    const Step steps[] = {
        {"saved through the service", [&] { ProductLocalRecords(*m_service).saveProduct(kShop, productWithId(u"p3"_s)); }, {u"p1"_s, u"p2"_s, u"p3"_s}},
        {"another shop's entry", [&] { box()->put(u"other_p9"_s, productWithId(u"p9"_s).toFirestore()); }, {u"p1"_s, u"p2"_s, u"p3"_s}},
        {"written into the box directly", [&] { box()->put(kShop + u"_p0"_s, productWithId(u"p0"_s).toFirestore()); },
         {u"p0"_s, u"p1"_s, u"p2"_s, u"p3"_s}},
        {"deleted", [&] { ProductLocalRecords(*m_service).deleteProduct(kShop, u"p2"_s); }, {u"p0"_s, u"p1"_s, u"p3"_s}},
        {"soft-deleted", [&] {
             // The product is still saved in the box, only marked; the listing has to leave it
             // out.
             Product gone = productWithId(u"p1"_s);
             gone.isDeleted = true;
             ProductLocalRecords(*m_service).saveProduct(kShop, gone);
         }, {u"p0"_s, u"p3"_s}},
        {"the box closed and changed on disk", [&] {
             // The entry is removed after the old handle was closed, so a list remembered from
             // that handle would still show p0.
             m_service->store()->closeBox(u"products"_s);
             m_service->box(u"products"_s)->remove(kShop + u"_p0"_s);
         }, {u"p3"_s}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        // Listing after each step matters: it gives a remembered list the chance to form before
        // the next change tests it.
        EXPECT_EQ(idsOf(ProductLocalRecords(*m_service).getAllProducts(kShop)), step.ids);
    }
    // A list handed out earlier is the caller's: later changes never reach into it.
    EXPECT_EQ(idsOf(first), (QStringList{u"p1"_s, u"p2"_s}));
}

TEST_F(RecordOperationsTest, ByPurchaseOrderListingsStayInTheirShopThoughTheyReadTheWholeBox)
{
    // l1 is the only layer that matches in both shop and order: l2 has the same order in another
    // shop, and l3 has the right shop but order po9.
    InventoryLocalRecords(*m_service).saveCostLayer(kShop, CostLayer::fromMap(withId(kShop, u"l1"_s)));
    InventoryLocalRecords(*m_service).saveCostLayer(kOther, CostLayer::fromMap(withId(kOther, u"l2"_s)));
    QVariantMap otherOrder = withId(kShop, u"l3"_s);
    otherOrder[u"purchaseOrderId"_s] = u"po9"_s;
    InventoryLocalRecords(*m_service).saveCostLayer(kShop, CostLayer::fromMap(otherOrder));
    EXPECT_EQ(idsOf(InventoryLocalRecords(*m_service).getCostLayersByPurchaseOrder(kShop, kArg)), QStringList{u"l1"_s});
    // The product given does not match the layer's own, arg1, and the layer is deleted all the
    // same; the shop and the layer id decide.
    InventoryLocalRecords(*m_service).deleteCostLayer(kShop, u"any-product"_s, u"l1"_s);
    EXPECT_FALSE(InventoryLocalRecords(*m_service).getCostLayer(kShop, u"l1"_s).has_value());
}

} // namespace
} // namespace norvale::test
