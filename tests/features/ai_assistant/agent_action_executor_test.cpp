// Confirmed assistant actions carried out on the embedded backend through the shop's own product,
// client, expense and stock code, with its real repositories, boxes and queue.

#include "features/ai_assistant/application/agent_action_executor.h"

#include "core/base/app_error.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/clients/application/client_controller.h"
#include "features/clients/client_till.h"
#include "features/clients/data/client_local_records.h"
#include "features/expenses/data/expense_local_records.h"
#include "features/expenses/expense_till.h"
#include "features/inventory/bulk_till.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/application/base_products.h"
#include "features/products/application/product_search_keys.h"
#include "features/products/data/product_local_records.h"
#include "shared/services/file_export_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Doubles as the owner's account id, so an account equal to it and without an employee record is
// the owner.
const QString kShop = u"owner1"_s;

// The product controller must be given an export service, but the actions tested here export
// nothing. Both methods report that no file was written.
class NoFiles final : public FileExportService {
public:
    bool exportBytesWithSaveDialog(const QByteArray &, const QString &, const QString &) override { return false; }
    bool exportBytes(const QByteArray &, const QString &) override { return false; }
};

// Who is signed in, as the executor's permission check sees it. Loading and failed are states of
// the employee record rather than roles, and the last one is an account that is neither the shop's
// owner nor on its staff.
enum class Role { owner, manager, cashier, loading, failed, strangerWithoutRecord };

// Ties one executor to three tills: products and stock, clients, and expenses each have their own
// boxes and queue. The executor receives functions that look up the shop, employee and account
// when called, so a test can change features or role after set-up without building it again.
class AgentActionExecutorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        // Gives the sources a shop with no features switched on before the controllers are built
        // on them.
        setFeatures({});
        // The empty owner makes this shared pointer a plain reference to the till's repository: it
        // counts nothing and deletes nothing. That holds because the till is declared before the
        // controller and outlives it. The client repository below is passed in the same way.
        products = std::make_unique<ProductController>(
            std::shared_ptr<ProductRepository>(std::shared_ptr<void>(), &stock.products), &shop, files, clock);
        // The account given here stays the owner's whichever role a test sets; the role reaches
        // this controller through the employee source.
        clientController = std::make_unique<ClientController>(ClientController::Services{
            std::shared_ptr<ClientRepository>(std::shared_ptr<void>(), &clients.clients), &shop, &employee,
            [] { return std::optional<ClientController::Account>(ClientController::Account{kShop, {}}); }, [] {}});
        AgentActionExecutor::Services s;
        // Read from the box on each call, so a product seeded or added a moment ago is already
        // seen by the next action.
        s.products = [this] { return ProductLocalRecords(*stock.machine.local).getAllProducts(kShop); };
        s.shop = [this] { return shop.shopState(); };
        s.employee = [this] { return employee.employeeState(); };
        s.account = [this] { return account; };
        s.addProduct = [this](ProductController::NewProduct input) { return products->addProduct(std::move(input)); };
        s.updateProduct = [this](Product p) { return products->updateProduct(std::move(p)); };
        s.addClient = [this](const Client &c) { return clientController->addClient(c); };
        // Expenses run on their own till, with shop and employee sources of their own. setFeatures
        // and setRole therefore have to copy each change over to it.
        s.recordExpense = [this](ExpenseCategory category, QString description, QString shopId, double amount) {
            return expenses.service->recordExpense(category, std::move(description), std::move(shopId), amount);
        };
        // Stock changes from the assistant take the path of the bulk adjustment, which also writes
        // the cost layer and the movement.
        s.adjustStock = [this](QList<BulkInventoryAdjustment> rows) {
            return stock.controller.executeBulkAdjustmentBatch(std::move(rows), {});
        };
        s.clock = &clock;
        // The services are moved into the executor, so they must all be set before this point.
        executor = std::make_unique<AgentActionExecutor>(std::move(s));
    }
    // Replaces the whole feature map; a feature not listed in the new one is off again. The
    // expense till is given the same state.
    void setFeatures(QVariantMap features)
    {
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, std::move(features)}));
        expenses.shop.setShopState(shop.shopState());
    }
    // Sets account and employee state together, since neither alone decides the role: with no
    // employee record, the account equal to the shop's id is the owner and any other is a
    // stranger.
    void setRole(Role role)
    {
        // Goes back to the owner's account first, so an earlier role's account does not linger.
        // Loading and failed keep it, which means their refusals come from the unsettled employee
        // record and not from a foreign account.
        account = kShop;
        switch (role) {
        case Role::owner: employee.setEmployeeState(EmployeeState::noRecord()); break;
        case Role::manager:
            account = u"manager-1"_s;
            employee.setEmployeeState(EmployeeState::withRole(u"manager"_s, kShop));
            break;
        case Role::cashier:
            account = u"cashier-1"_s;
            employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s, kShop));
            break;
        case Role::loading: employee.setEmployeeState(EmployeeState::loading()); break;
        case Role::failed: employee.setEmployeeState(EmployeeState::failed()); break;
        case Role::strangerWithoutRecord:
            account = u"someone"_s;
            employee.setEmployeeState(EmployeeState::noRecord());
            break;
        }
        // Without this copy the expense till would go on judging by the previous role.
        expenses.employee.setEmployeeState(employee.employeeState());
    }
    // Writes straight to the box, past the controller and its checks, so near-duplicate names can
    // be stored side by side. An empty cost stands for a product whose cost is not known.
    void seed(const QString &id, const QString &name, int stockCount, std::optional<double> cost)
    {
        Product p;
        p.id = id;
        p.name = name;
        p.shopId = kShop;
        p.stock = stockCount;
        // Three different prices, so a change to the wrong tier shows.
        p.pricesIqd = {{u"retail"_s, 1000}, {u"wholesale"_s, 900}, {u"vip"_s, 950}};
        p.costPriceInPrimaryCurrency = cost;
        ProductLocalRecords(*stock.machine.local).saveProduct(kShop, p);
    }
    // Compares the stored name exactly, without folding letter forms or blanks, and so also checks
    // how a name was stored. Empty when there is no such product.
    std::optional<Product> product(const QString &name)
    {
        for (const Product &p : ProductLocalRecords(*stock.machine.local).getAllProducts(kShop)) {
            if (p.name == name)
                return p;
        }
        return std::nullopt;
    }
    // Empty when the action ran; its message otherwise.
    QString attempt(const QString &tool, const QVariantMap &args)
    {
        // Only the application's own errors become text; anything else escapes and fails the test.
        try {
            stock.run(executor->execute(PendingAction{tool, args}));
        } catch (const AppError &error) {
            return error.message();
        }
        return QString();
    }
    // What the tills have written: boxes and queues.
    QString footprint()
    {
        // Products appear with name, stock and retail price, while layers, movements, clients,
        // expenses and cash movements are counted. Two equal results mean that none of these
        // values moved between the two calls.
        QStringList out;
        for (const Product &p : ProductLocalRecords(*stock.machine.local).getAllProducts(kShop))
            out.append(p.name + u' ' + QString::number(p.stock) + u' ' + QString::number(p.pricesIqd.value(u"retail"_s)));
        out.append(QString::number(InventoryLocalRecords(*stock.machine.local).getAllCostLayers(kShop).size()));
        out.append(QString::number(InventoryLocalRecords(*stock.machine.local).getAllInventoryMovements(kShop).size()));
        out.append(QString::number(ClientLocalRecords(*clients.machine.local).getAllClients(kShop).size()));
        out.append(QString::number(ExpenseLocalRecords(expenses.local()).getAllExpenses(kShop).size()));
        out.append(QString::number(CashDrawerLocalRecords(expenses.local()).getAllCashMovements(kShop).size()));
        // One figure for all three queues, since an action may write through any of the tills.
        out.append(QString::number(stock.machine.queue->list().records.size() + clients.queued().size()
                                   + expenses.queued().size()));
        return out.join(u'|');
    }

    // Declared first because the cloud, the product controller and the executor all refer to it.
    FakeClock clock;
    SharedCloud cloud{clock};
    // The three tills share the cloud but not their local boxes, so a result has to be read from
    // the till whose code wrote it.
    BulkTill stock{cloud, kShop};
    ClientTill clients{cloud, kShop};
    ExpenseTill expenses{cloud, kShop};
    // The sources come before the controllers that hold pointers to them, and so are destroyed
    // after them.
    ManualShopSource shop;
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    // Read by the executor at each call; the default is the owner.
    std::optional<QString> account = kShop;
    std::shared_ptr<NoFiles> files = std::make_shared<NoFiles>();
    std::unique_ptr<ProductController> products;
    std::unique_ptr<ClientController> clientController;
    // Declared last and therefore destroyed first, while what its functions reach through the
    // fixture still exists.
    std::unique_ptr<AgentActionExecutor> executor;
};

// The tail of the duplicate message. It begins with the closing quote, so a row puts the opening
// quote and the name in front of it.
const QString kDuplicate = u"\" موجود عندك مسبقاً — إذا تريد تضيفه غيّر الاسم شوي."_s;

// Runs the table of refused calls on one catalogue and compares the boxes and queues after each,
// so that a refusal which had already written something would show.
TEST_F(AgentActionExecutorTest, RefusalsNameTheFaultAndWriteNothing)
{
    seed(u"p1"_s, u"شاي"_s, 10, 500);
    // This name and the next differ only in the hamza on one alif. The lookup treats them as the
    // same name, which gives the case with two matches.
    seed(u"p2"_s, u"سكر أبيض"_s, 4, std::nullopt);
    seed(u"p3"_s, u"سكر ابيض"_s, 4, 300);
    seed(u"p5"_s, u"Tea Box"_s, 2, 300);
    // 1e400 lies beyond the largest double, about 1.8e308, so such a number arrives as infinity.
    // It has to be refused as an invalid value, though it is greater than zero.
    const double huge = std::numeric_limits<double>::infinity();
    struct Row {
        const char *name;
        QString tool;
        QVariantMap args;
        QString message;
    };
    // The tea has 10 in stock and a cost of 500, so its stock cases fail on the change asked for
    // and not on a missing cost: a new count of 10 changes nothing, -3 would lower the stock and
    // 1,000,000 is too much at once. The duplicate messages quote the name as sent, without its
    // outer blanks. No drawer session is open, so a valid expense of 5,000 is refused as well.
    const std::vector<Row> rows{
        {"unknown tool", u"saveInvoice"_s, {}, u"عملية غير مدعومة: saveInvoice"_s},
        {"no name", u"addProduct"_s, {{u"priceRetail"_s, 10}, {u"priceCost"_s, 5}}, u"اسم المنتج مطلوب"_s},
        {"no retail", u"addProduct"_s, {{u"name"_s, u"قهوة"_s}, {u"priceCost"_s, 5}}, u"سعر البيع مطلوب ويجب أن يكون أكبر من صفر"_s},
        {"no cost", u"addProduct"_s, {{u"name"_s, u"قهوة"_s}, {u"priceRetail"_s, 5}}, u"سعر الكلفة مطلوب"_s},
        {"duplicate by case and blanks", u"addProduct"_s, {{u"name"_s, u"  شاي "_s}, {u"priceRetail"_s, 5}, {u"priceCost"_s, 2}},
         u"المنتج \"شاي"_s + kDuplicate},
        {"duplicate by letter case", u"addProduct"_s, {{u"name"_s, u"tea box"_s}, {u"priceRetail"_s, 5}, {u"priceCost"_s, 2}},
         u"المنتج \"tea box"_s + kDuplicate},
        {"duplicate by the alif and ya forms", u"addProduct"_s, {{u"name"_s, u"شاى"_s}, {u"priceRetail"_s, 5}, {u"priceCost"_s, 2}},
         u"المنتج \"شاى"_s + kDuplicate},
        {"a name sent as a number", u"addProduct"_s, {{u"name"_s, 42}, {u"priceRetail"_s, 5}, {u"priceCost"_s, 2}},
         u"قيمة غير صالحة في \"name\" — اطلبها من جديد."_s},
        {"a price of 1e400", u"updatePrice"_s, {{u"product"_s, u"شاي"_s}, {u"price"_s, huge}},
         u"قيمة غير صالحة في \"price\" — اطلبها من جديد."_s},
        {"tier gold", u"updatePrice"_s, {{u"product"_s, u"شاي"_s}, {u"tier"_s, u"gold"_s}, {u"price"_s, 750}},
         u"نوع السعر غير معروف — مفرد أو جملة أو VIP فقط"_s},
        {"no client name", u"addClient"_s, {{u"phone"_s, u"07701234567"_s}}, u"اسم الزبون مطلوب"_s},
        {"expense of 0", u"addExpense"_s, {{u"amount"_s, 0}}, u"المبلغ مطلوب ويجب أن يكون أكبر من صفر"_s},
        {"expense with no open session", u"addExpense"_s, {{u"amount"_s, 5000}}, ExpenseService::kNoSession},
        {"new count equal to the stock", u"updateStock"_s, {{u"product"_s, u"شاي"_s}, {u"newCount"_s, 10}},
         u"ما في تغيير على المخزون (الحالي 10)."_s},
        {"delta -3", u"updateStock"_s, {{u"product"_s, u"شاي"_s}, {u"delta"_s, -3}},
         u"تنقيص المخزون يصير من شاشة الجرد (يحتاج صلاحية المالك) — ما أگدر أنقّص الكمية من هنا."_s},
        {"no change given", u"updateStock"_s, {{u"product"_s, u"شاي"_s}}, u"حدّد كم تزيد أو الكمية النهائية."_s},
        {"an increase of 1,000,000", u"updateStock"_s, {{u"product"_s, u"شاي"_s}, {u"delta"_s, 1000000}},
         AgentActionExecutor::kIncreaseTooLarge},
        {"two matches", u"updateStock"_s, {{u"product"_s, u"سكر ابيض"_s}, {u"delta"_s, 2}},
         u"عندك 2 منتجات بنفس الاسم \"سكر ابيض\" — افتح المنتج وعدّله من شاشته."_s},
        {"not found, with a suggestion", u"updatePrice"_s, {{u"product"_s, u"شاهي"_s}, {u"price"_s, 5}},
         u"ما لقيت منتج اسمه \"شاهي\" — هل تقصد: شاي؟"_s},
        {"not found", u"updatePrice"_s, {{u"product"_s, u"ثلاجة كبيرة"_s}, {u"price"_s, 5}},
         u"ما لقيت منتج اسمه \"ثلاجة كبيرة\" — تأكد من الاسم."_s},
    };
    // Taken once, after the seeding. It can serve for all rows because none of them may change
    // anything.
    const QString before = footprint();
    for (const Row &row : rows) {
        // The expectation does not stop the loop, so one wrong message does not hide those after
        // it.
        EXPECT_EQ(attempt(row.tool, row.args), row.message) << row.name;
        EXPECT_EQ(footprint(), before) << row.name;
    }

    // Seeded after the loop, because a new product would change the footprint compared there. An
    // increase needs a unit cost; with none stored and none given, the action asks for it.
    seed(u"p4"_s, u"ملح"_s, 3, std::nullopt);
    EXPECT_EQ(attempt(u"updateStock"_s, {{u"product"_s, u"ملح"_s}, {u"delta"_s, 2}}),
              u"محتاج كلفة الوحدة لزيادة المخزون — گول لي بكم اشتريت الوحدة."_s);
}

TEST_F(AgentActionExecutorTest, OnlyTheOwnerOrAManagerMayWrite)
{
    seed(u"p1"_s, u"شاي"_s, 10, 500);
    // Calls that are valid in themselves: the manager carries out each of them below. What stops
    // them in the first loop is therefore the role alone.
    const std::vector<std::pair<QString, QVariantMap>> tools{
        {u"addProduct"_s, {{u"name"_s, u"قهوة"_s}, {u"priceRetail"_s, 3000}, {u"priceCost"_s, 2000}}},
        {u"addClient"_s, {{u"name"_s, u"أبو علي"_s}, {u"initialDebt"_s, 25000}}},
        {u"addExpense"_s, {{u"amount"_s, 5000}}},
        {u"updatePrice"_s, {{u"product"_s, u"شاي"_s}, {u"price"_s, 750}}},
        {u"updateStock"_s, {{u"product"_s, u"شاي"_s}, {u"delta"_s, 1}}},
    };
    // Loading and failed count as not allowed even for the owner's account: until the employee
    // record is settled, nothing is written.
    for (Role role : {Role::cashier, Role::loading, Role::failed, Role::strangerWithoutRecord}) {
        setRole(role);
        const QString before = footprint();
        for (const auto &[tool, args] : tools) {
            // No drawer session is open yet, but the expense is answered with the role's message
            // and not the drawer's, so the permission check has to come first.
            EXPECT_EQ(attempt(tool, args), AgentActionExecutor::kNotAllowed) << tool.toStdString() << int(role);
            EXPECT_EQ(footprint(), before);
        }
    }
    setRole(Role::manager);
    // Opened only now, because the manager's expense needs a drawer to be paid from.
    expenses.openSession(u"s1"_s);
    for (const auto &[tool, args] : tools)
        EXPECT_EQ(attempt(tool, args), QString()) << tool.toStdString();
}

TEST_F(AgentActionExecutorTest, EachSuccessLandsInTheBoxesAndTheQueue)
{
    seed(u"p1"_s, u"شاي"_s, 10, 500);
    // A starting count, so the check below measures what adding the product brings rather than a
    // fixed number.
    const int layersBefore = int(InventoryLocalRecords(*stock.machine.local).getAllCostLayers(kShop).size());

    // Stock held within 0 to 999999; the stock enters with its opening layer and movement.
    ASSERT_EQ(attempt(u"addProduct"_s, {{u"name"_s, u"قهوة"_s}, {u"priceRetail"_s, 3000}, {u"priceCost"_s, 2000},
                                        {u"stock"_s, 2000000}, {u"partNumber"_s, u"X-1"_s},
                                        {u"compatibleCars"_s, u"كامري، سوناتا"_s}}),
              QString());
    // The lookup is by exact name, so this also shows that the name was stored as given.
    const Product coffee = *product(u"قهوة"_s);
    // 2,000,000 is cut to the upper limit and the action still succeeds; below, -5 is raised to 0
    // in the same way.
    EXPECT_EQ(coffee.stock, 999999);
    // No VIP price was sent, so the retail price of 3,000 is taken for it.
    EXPECT_EQ(coffee.pricesIqd.value(u"vip"_s), 3000);
    EXPECT_EQ(coffee.pricesIqd.value(u"cost"_s), 2000);
    // A part number and cars were sent but are dropped without an error, because the shop does not
    // have the parts catalogue feature.
    EXPECT_FALSE(coffee.partNumber.has_value());
    EXPECT_TRUE(coffee.fitment.isEmpty());
    EXPECT_EQ(int(InventoryLocalRecords(*stock.machine.local).getAllCostLayers(kShop).size()), layersBefore + 1);

    ASSERT_EQ(attempt(u"addProduct"_s, {{u"name"_s, u"هيل"_s}, {u"priceRetail"_s, 3000}, {u"priceCost"_s, 2000},
                                        {u"stock"_s, -5}}),
              QString());
    EXPECT_EQ(product(u"هيل"_s)->stock, 0);

    // The same executor is used from here on; it asks for the shop's state at each call and so
    // sees the feature at once.
    setFeatures({{u"autoPartsCatalog"_s, true}});
    // The list mixes the Arabic comma, Latin commas and an empty piece between two of them. Both
    // kinds separate, blanks are trimmed and the empty piece is dropped, which leaves three names.
    ASSERT_EQ(attempt(u"addProduct"_s, {{u"name"_s, u"فلتر"_s}, {u"priceRetail"_s, 3000}, {u"priceCost"_s, 2000},
                                        {u"partNumber"_s, u" F-9 "_s}, {u"compatibleCars"_s, u"كامري، سوناتا,, النترا"_s}}),
              QString());
    EXPECT_EQ(product(u"فلتر"_s)->partNumber, u"F-9"_s);
    EXPECT_EQ(product(u"فلتر"_s)->fitment, (QStringList{u"كامري"_s, u"سوناتا"_s, u"النترا"_s}));

    // A price tier: only that one changes.
    ASSERT_EQ(attempt(u"updatePrice"_s, {{u"product"_s, u"شاي"_s}, {u"tier"_s, u"VIP"_s}, {u"price"_s, 800}}), QString());
    // The tier was sent in capitals and is still recognised. The seeded VIP price of 950 becomes
    // 800, and the two others keep their seeded values.
    const Product tea = *product(u"شاي"_s);
    EXPECT_EQ(tea.pricesIqd.value(u"vip"_s), 800);
    EXPECT_EQ(tea.pricesIqd.value(u"retail"_s), 1000);
    EXPECT_EQ(tea.pricesIqd.value(u"wholesale"_s), 900);

    // 15 for a stock of 10 adds 5, with a cost layer and a movement.
    const int layers = int(InventoryLocalRecords(*stock.machine.local).getAllCostLayers(kShop).size());
    const int movements = int(InventoryLocalRecords(*stock.machine.local).getAllInventoryMovements(kShop).size());
    // newCount is the count wanted in the end, not the amount to add. No cost is sent, so the
    // increase relies on the 500 stored with the product.
    ASSERT_EQ(attempt(u"updateStock"_s, {{u"product"_s, u"شاي"_s}, {u"newCount"_s, 15}}), QString());
    EXPECT_EQ(product(u"شاي"_s)->stock, 15);
    EXPECT_EQ(int(InventoryLocalRecords(*stock.machine.local).getAllCostLayers(kShop).size()), layers + 1);
    EXPECT_EQ(int(InventoryLocalRecords(*stock.machine.local).getAllInventoryMovements(kShop).size()), movements + 1);
    EXPECT_FALSE(stock.machine.queue->list().records.isEmpty());

    // A client with his opening debt; the tier "VIP" written in capitals.
    ASSERT_EQ(attempt(u"addClient"_s, {{u"name"_s, u" أبو علي "_s}, {u"phone"_s, u"0770 123 4567"_s}, {u"clientType"_s, u"VIP"_s},
                                       {u"initialDebt"_s, 25000}, {u"debtNote"_s, u"دين قديم"_s}}),
              QString());
    const QList<Client> stored = ClientLocalRecords(*clients.machine.local).getAllClients(kShop);
    ASSERT_EQ(stored.size(), 1);
    // Stored without the blanks around it.
    EXPECT_EQ(stored.first().name, u"أبو علي"_s);
    EXPECT_EQ(stored.first().clientType, ClientType::vip);
    // The opening debt goes into two fields: the current debt and the record of what the client
    // began with.
    EXPECT_EQ(stored.first().debtInPrimaryCurrency, 25000);
    EXPECT_EQ(stored.first().initialDebtInPrimaryCurrency, 25000);
    EXPECT_FALSE(clients.queued().isEmpty());

    // An expense out of the open drawer: "Utilities" is no exact category, so other.
    expenses.openSession(u"s1"_s);
    ASSERT_EQ(attempt(u"addExpense"_s, {{u"amount"_s, 5000}, {u"category"_s, u"Utilities"_s}}), QString());
    const auto recorded = ExpenseLocalRecords(expenses.local()).getAllExpenses(kShop);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded.first().category, ExpenseCategory::other);
    // No description was sent, so a general one is filled in.
    EXPECT_EQ(recorded.first().description, u"مصروف عام"_s);
    // The expense takes its money out of the drawer. One movement in all also shows that opening
    // the session recorded none.
    EXPECT_EQ(CashDrawerLocalRecords(expenses.local()).getAllCashMovements(kShop).size(), 1);
    EXPECT_FALSE(expenses.queued().isEmpty());
}

// The lookup by name reads the catalogue's search keys where the application hands them over; it
// answers as the lookup that makes each name's key itself, before and after a reported rename.
TEST_F(AgentActionExecutorTest, ALookupThroughTheSearchKeysAnswersAsOneMakingItsOwnKeys)
{
    // The lookup gets by with an id and a name, so the rest of the product stays at its defaults.
    const auto listed = [](const QString &id, const QString &name) {
        Product p;
        p.id = id;
        p.name = name;
        return p;
    };
    // The two sugar names become equal once the hamza and the vowel mark are folded away. The
    // rice's name ends in a blank followed by a lone mark: dropping the mark leaves a blank at the
    // end, so the key has to be trimmed after that step or "ارز" would not match.
    QList<Product> catalogue{listed(u"tea"_s, u"شاي"_s), listed(u"s1"_s, u"سكر ابيض"_s), listed(u"s2"_s, u"سُكر أبيض"_s),
                             listed(u"rice"_s, u"أرز َ"_s), listed(u"coffee"_s, u"قهوة"_s)};
    // Both executors read this one list, so a difference between their answers can only come from
    // the keys.
    const std::shared_ptr<BaseProducts> base = BaseProducts::fixed(catalogue);
    // Only the services the lookup needs are set. The others stay empty, so these executors must
    // not be asked to carry out an action.
    const auto executorOver = [&base](bool withKeys) {
        AgentActionExecutor::Services s;
        s.products = [base] { return base->state().listOrEmpty(); };
        if (withKeys)
            s.productKeys = std::make_shared<ProductSearchKeys>(base);
        return std::make_unique<AgentActionExecutor>(std::move(s));
    };
    const std::unique_ptr<AgentActionExecutor> plain = executorOver(false);
    const std::unique_ptr<AgentActionExecutor> keyed = executorOver(true);
    // The product's id, or the refusal's message.
    const auto answer = [](const AgentActionExecutor &executor, const QString &name) {
        try {
            // Calls the lookup directly, without an action around it, so neither a role nor a shop
            // has to be set up.
            return executor._resolveSingleProduct(name).id.value_or(QString());
        } catch (const AppError &error) {
            return error.message();
        }
    };
    struct Row {
        const char *what;
        QString name;
        QString expected;
    };
    // The expected answers are written out and not merely compared with each other, so a fault
    // shared by both ways would still show.
    const std::vector<Row> rows{
        {"one match", u"شاي"_s, u"tea"_s},
        {"a match through the letter forms", u"قهوه"_s, u"coffee"_s},
        {"a name whose dropped mark leaves a blank", u"ارز"_s, u"rice"_s},
        {"two matches", u"سكر ابيض"_s, u"عندك 2 منتجات بنفس الاسم \"سكر ابيض\" — افتح المنتج وعدّله من شاشته."_s},
        {"a suggestion", u"شاهي"_s, u"ما لقيت منتج اسمه \"شاهي\" — هل تقصد: شاي؟"_s},
        {"nothing alike", u"xyzxyzxyzxyz"_s, u"ما لقيت منتج اسمه \"xyzxyzxyzxyz\" — تأكد من الاسم."_s},
    };
    // These lookups also put the keyed executor to work before the rename, so the check after it
    // covers keys that were already in use.
    for (const Row &row : rows) {
        EXPECT_EQ(answer(*keyed, row.name), row.expected) << row.what;
        EXPECT_EQ(answer(*plain, row.name), row.expected) << row.what;
    }

    // A rename delivered with its report: the keys follow it, and the old name is only a suggestion.
    const QList<Product> before = catalogue;
    // The list taken as "before" shares its data with this one until the write; QList then
    // detaches, so the old name survives there for the comparison.
    catalogue[0].name = u"شاي اخضر"_s;
    // The report is made from the old list, the new list, the ids that changed and a function
    // giving a product's id. It names only the tea, whose key has to be made again.
    base->setFixedList(catalogue, list_changes::between<Product>(before, catalogue, {u"tea"_s}, [](const Product &p) {
        return p.id.value_or(QString());
    }));
    const QString renamed = u"ما لقيت منتج اسمه \"شاي\" — هل تقصد: شاي اخضر؟"_s;
    // A key left over from the old name would return the tea's id here instead of the refusal.
    EXPECT_EQ(answer(*keyed, u"شاي"_s), renamed);
    EXPECT_EQ(answer(*plain, u"شاي"_s), renamed);
    // The new key must be in place as well as the old one gone.
    EXPECT_EQ(answer(*keyed, u"شاي اخضر"_s), u"tea"_s);
}

} // namespace
} // namespace norvale::test
