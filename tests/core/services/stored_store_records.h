/*
 * Builds one small shop history from constants and hands it to a store record by record.
 * everyRecord() fills a Records value, taking its times from at() and its shop id from kShop, and
 * writeEveryRecord() walks that value and passes each entry to a save call. The records tell one
 * story, in which a sale of two units on day 4 ties together a product, a client, a cost layer,
 * stock movements and a cash drawer session. They are linked only by id strings and matching
 * amounts typed by hand, so a changed id or amount has to be followed through the others.
 * auditEntry() stands apart from Records, and a caller that wants it stored writes it separately.
 */
#pragma once

// One of every record the local store keeps, built the same on every run (fixed ids, fixed times),
// and the writes that put them in a store through the record operations. The committed store under
// stored_store/ was written by these writes; StoredStoreTest reads it back and writes it again.

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/services/local_storage_service.h"
#include "features/pos/domain/cart_item.h"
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

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace norvale::test::stored_store {

// Serves both as the shopId inside the records and as the shop argument of the save calls, so the
// two agree by construction.
inline const QString kShop = QStringLiteral("shopA");
// The cipher key the committed store is sealed with, as the key store holds it.
inline QString keyText()
{
    // The 32 characters become 44 characters of URL-safe Base64, the last one a padding '=',
    // because the encoding option does not ask for padding to be dropped. Changing the literal
    // gives a different key from the one the committed store is sealed with.
    return QString::fromLatin1(QByteArray("norvale-stored-store-fixture-key").toBase64(QByteArray::Base64UrlEncoding));
}

// Counts days and minutes from a fixed base, never from the current time, so a run tomorrow gives
// the same values. at(4, 30) is 1735689600000 + 345600000 + 1800000 = 1736037000000 ms. Minutes
// may pass 59: at(3, 600) is ten hours into day 3.
inline Timestamp at(int day, int minute = 0)
{
    // The LL suffixes make the products 64-bit. The 300 days used for expiry dates are 25920000000
    // ms, more than a 32-bit int can hold.
    return Timestamp::fromMillis(1'735'689'600'000LL + day * 86'400'000LL + minute * 60'000LL);
}

// Plain holder between building and writing, with no checks of its own. A new kind of record needs
// a field here, a value in everyRecord() and a save call in writeEveryRecord(); a field left out
// of the last is silently never stored.
struct Records {
    QList<Product> products;
    QList<Sale> sales;
    QList<Client> clients;
    QList<CostLayer> costLayers;
    QList<ConsumedCostLayer> consumedLayers;
    QList<InventoryMovement> movements;
    QList<InventoryCountSession> counts;
    QList<Brand> brands;
    QList<Category> categories;
    QList<Discount> discounts;
    QList<Employee> employees;
    QList<ExpenseRecord> expenses;
    QList<OwnerTransaction> ownerTransactions;
    QList<CashDrawerSession> sessions;
    QList<CashMovement> cashMovements;
    // The kinds that travel as maps.
    QList<QVariantMap> suppliers;
    QList<QVariantMap> purchaseOrders;
    QList<QVariantMap> onlineOrders;
    QList<QVariantMap> returns;
    // In the paired kinds, first is the id given to the save call and second is the map to store.
    // The two are typed separately, so where the map also has an "id" entry, both must be changed
    // together.
    QList<QPair<QString, QVariantMap>> plans;
    QList<QPair<QString, QVariantMap>> payments;
    QList<QPair<QString, QVariantMap>> serials;
    QList<QPair<QString, QVariantMap>> variants;
    QList<QPair<QString, QVariantMap>> composites;
    QList<QPair<QString, QVariantMap>> customerReports;
    QList<QPair<QString, QVariantMap>> supplierReports;
    // The shop, the exchange rate and the pending order are kept as single values rather than
    // lists, so each is written exactly once.
    QVariantMap shop;
    QVariantMap exchangeRate;
    QPair<QString, QVariantMap> pendingOrder;
};

// Returns a fresh value on each call, so a test may alter its copy without affecting another. The
// tea product is built first because the sale line and the inventory count copy from it.
inline Records everyRecord()
{
    Records r;

    Product tea;
    tea.id = QStringLiteral("p1");
    tea.name = QStringLiteral("شاي أحمر");
    tea.barcode = QStringLiteral("6001");
    tea.unit = QStringLiteral("piece");
    tea.categoryId = QStringLiteral("cat1");
    tea.brandId = QStringLiteral("b1");
    tea.pricesIqd = PriceMap{{QStringLiteral("retail"), 1500.0}, {QStringLiteral("wholesale"), 1250.0}};
    tea.pricesUsd = PriceMap{{QStringLiteral("retail"), 1.25}};
    tea.costPriceInPrimaryCurrency = 1000;
    tea.shopId = kShop;
    tea.createdAt = at(1);
    tea.updatedAt = at(2);
    tea.stock = 40;
    tea.lowStockThreshold = 5;
    // Expiry is also counted from the fixed base, so whether this date has passed depends on the
    // clock a test uses. The cost layer below carries the same at(300).
    tea.expiryDate = at(300);
    tea.enableExpiryAlerts = true;
    // The .invalid top-level domain is reserved and never resolves, so the address cannot reach a
    // real host.
    tea.imageUrls = {QStringLiteral("https://example.invalid/p1.jpg")};
    // Sets far fewer fields than the tea: barcode, unit, category, brand, cost, dollar prices and
    // expiry stay at their defaults. Together the two products cover both filled and unfilled
    // fields.
    Product sugar;
    sugar.id = QStringLiteral("p2");
    sugar.name = QStringLiteral("سكر");
    sugar.shopId = kShop;
    sugar.createdAt = at(3);
    sugar.updatedAt = at(3, 5);
    sugar.stock = 7;
    sugar.pricesIqd = PriceMap{{QStringLiteral("retail"), 2000.0}};
    sugar.hasVariants = true;
    r.products = {tea, sugar};

    Sale sale;
    sale.id = QStringLiteral("s1");
    sale.shopId = kShop;
    sale.employeeId = QStringLiteral("u1");
    // The line is made from the product, so tea must be complete by now; a price or name set on
    // tea later would not be picked up by this call.
    CartItem line = CartItem::fromProduct(tea, QStringLiteral("IQD"), QStringLiteral("retail"));
    line.quantity = 2;
    sale.items = {line};
    sale.createdAt = at(4, 30);
    sale.clientId = QStringLiteral("c1");
    sale.paymentMethods = {QVariantMap{{QStringLiteral("method"), QStringLiteral("cash")},
                                       {QStringLiteral("amount"), 3000.0}}};
    // Two units at the retail price of 1500 give 3000.
    sale.finalTotalAmount = 3000;
    sale.totalInPrimaryCurrency = 3000;
    // Paid and due add up to the total: 2000 + 1000 = 3000. The paid part comes back as the
    // drawer's cash sales and as cash movement cm2, the due part as the client's debt.
    sale.paidInPrimaryCurrency = 2000;
    sale.dueInPrimaryCurrency = 1000;
    // Two units at the cost of 1000 each, the same figures the consumed cost layer records.
    sale.costInPrimaryCurrency = 2000;
    sale.cashDrawerSessionId = QStringLiteral("cs1");
    sale.cashierName = QStringLiteral("سارة");
    r.sales = {sale};

    // The Client constructor takes a clock, and a fixed one keeps the system time out of the
    // record. The id and both times are then assigned below, so they hold known values whatever
    // the constructor set.
    const FakeClock clock(at(0));
    Client client(kShop, QStringLiteral("أحمد علي"), clock);
    client.id = QStringLiteral("c1");
    client.phoneNumber = QStringLiteral("07701234567");
    // Equals the amount still due on sale s1.
    client.debtInPrimaryCurrency = 1000;
    client.createdAt = at(0, 10);
    client.updatedAt = at(4, 30);
    client.openingBalanceDetails = QStringLiteral("دين قديم");
    r.clients = {client};

    CostLayer layer;
    layer.id = QStringLiteral("l1");
    layer.productId = QStringLiteral("p1");
    layer.shopId = kShop;
    layer.purchaseOrderId = QStringLiteral("po1");
    layer.costInPrimaryCurrency = 1000;
    layer.initialQuantity = 50;
    // Matches tea.stock and the stockAfter of the sale movement, so all three need to change
    // together.
    layer.remainingQuantity = 40;
    layer.createdAt = at(1, 1);
    layer.expiryDate = at(300);
    layer.batchNumber = QStringLiteral("B-7");
    r.costLayers = {layer};

    ConsumedCostLayer consumed;
    consumed.id = QStringLiteral("cl1");
    consumed.originalCostLayerId = QStringLiteral("l1");
    consumed.saleId = QStringLiteral("s1");
    consumed.productId = QStringLiteral("p1");
    // Ties sale s1 to layer l1: 2 units at 1000 each make the 2000 of costInPrimaryCurrency on the
    // sale.
    consumed.quantityConsumed = 2;
    consumed.costAtTimeOfConsumption = 1000;
    consumed.createdAt = at(4, 30);
    r.consumedLayers = {consumed};

    InventoryMovement movement;
    movement.id = QStringLiteral("m1");
    movement.productId = QStringLiteral("p1");
    movement.shopId = kShop;
    movement.type = InventoryMovementType::purchase;
    // For an incoming movement the change is positive: 0 + 50 = 50, the initial quantity of layer
    // l1.
    movement.quantityChange = 50;
    movement.stockBefore = 0;
    movement.stockAfter = 50;
    movement.timestamp = at(1, 1);
    movement.userId = QStringLiteral("u1");
    movement.relatedPurchaseOrderId = QStringLiteral("po1");
    movement.unitCostInPrimaryCurrency = 1000;
    // Starts as a copy to keep the product, shop, user and unit cost. Whatever differs must be
    // overwritten below, or the purchase's value stays in the sale movement.
    InventoryMovement sold = movement;
    sold.id = QStringLiteral("m2");
    sold.type = InventoryMovementType::sale;
    // Outgoing stock is negative, so before plus change gives after: 42 + (-2) = 40.
    sold.quantityChange = -2;
    sold.stockBefore = 42;
    sold.stockAfter = 40;
    sold.timestamp = at(4, 30);
    // Clears the purchase order copied from the first movement; without this the sale movement
    // would point to po1 as well as to s1.
    sold.relatedPurchaseOrderId.reset();
    sold.relatedSaleId = QStringLiteral("s1");
    r.movements = {movement, sold};

    InventoryCountSession count;
    count.id = QStringLiteral("ic1");
    count.shopId = kShop;
    count.name = QStringLiteral("جرد الشهر");
    count.startedAt = at(5);
    InventoryCountItem counted;
    counted.productId = QStringLiteral("p1");
    // Name and barcode are copied from the product, so the count follows any change made to tea
    // above.
    counted.productName = tea.name;
    counted.barcode = tea.barcode;
    counted.systemStock = 40;
    counted.countedStock = 38;
    // Counted minus system stock, so a shortage is negative: 38 - 40 = -2. Its value is that times
    // the unit cost: -2 * 1000 = -2000. Nothing computes these here, so keep them in step by hand.
    counted.variance = -2;
    counted.unitCost = 1000;
    counted.varianceValue = -2000;
    counted.countedAt = at(5, 20);
    count.items = {counted};
    count.hasUnsentEntries = true;
    r.counts = {count};

    Brand brand;
    brand.id = QStringLiteral("b1");
    brand.name = QStringLiteral("ليبتون");
    brand.description = QStringLiteral("شاي");
    brand.shopId = kShop;
    brand.createdAt = at(0, 1);
    brand.updatedAt = at(0, 2);
    r.brands = {brand};

    Category category;
    category.id = QStringLiteral("cat1");
    category.name = QStringLiteral("مشروبات");
    category.shopId = kShop;
    category.createdAt = at(0, 3);
    // The path is a list, here with the category's own name as its single entry.
    category.path = {QStringLiteral("مشروبات")};
    r.categories = {category};

    Discount discount;
    discount.id = QStringLiteral("d1");
    discount.label = QStringLiteral("خصم العيد");
    discount.value = 10;
    discount.promoCode = QStringLiteral("EID10");
    discount.isCartLevel = true;
    discount.createdAt = at(0, 4);
    discount.expiresAt = at(60);
    discount.shopId = kShop;
    r.discounts = {discount};

    Employee employee;
    // The sale, both stock movements, the expense, the drawer sessions and the cash movements all
    // name this employee as u1.
    employee.id = QStringLiteral("u1");
    employee.shopId = kShop;
    employee.name = QStringLiteral("سارة");
    employee.role = QStringLiteral("cashier");
    employee.email = QStringLiteral("sara@example.invalid");
    employee.createdAt = at(0, 5);
    r.employees = {employee};

    ExpenseRecord expense;
    expense.id = QStringLiteral("e1");
    // The dinar and primary currency amounts are the same number, with no rate applied; the
    // deposit and the cash movements below do likewise.
    expense.amountIqd = 25000;
    expense.amountInPrimaryCurrency = 25000;
    // Belongs to the open session cs1, which starts at at(4), the same moment as the expense date.
    expense.sessionId = QStringLiteral("cs1");
    expense.description = QStringLiteral("كهرباء");
    expense.category = ExpenseCategory::utilities;
    expense.userId = QStringLiteral("u1");
    expense.shopId = kShop;
    expense.date = at(4);
    expense.createdAt = at(4, 2);
    r.expenses = {expense};

    OwnerTransaction deposit;
    deposit.id = QStringLiteral("ot1");
    deposit.shopId = kShop;
    // Not one of the employees above: this is the ownerId of the shop map further down.
    deposit.userId = QStringLiteral("owner");
    deposit.amountIqd = 100000;
    deposit.amountInPrimaryCurrency = 100000;
    deposit.date = at(4, 3);
    deposit.type = OwnerTransaction::kDeposit;
    deposit.note = QStringLiteral("رأس مال");
    r.ownerTransactions = {deposit};

    // A finished session, with its closing user, end time, closing cash and status all set. It
    // ends ten hours after it opened, with the same 50000 it started with.
    CashDrawerSession closed;
    closed.id = QStringLiteral("cs0");
    closed.shopId = kShop;
    closed.openedByUserId = QStringLiteral("u1");
    closed.closedByUserId = QStringLiteral("u1");
    closed.openedAt = at(3);
    closed.endedAt = at(3, 600);
    closed.openingBalanceIqd = 50000;
    closed.closingCashIqd = 50000;
    closed.status = CashDrawerStatus::closed;
    // The session still running: closing user, end time and closing cash are left unset, and
    // status keeps the default of its type. Sale s1, the expense and both cash movements refer to
    // it.
    CashDrawerSession open;
    open.id = QStringLiteral("cs1");
    open.shopId = kShop;
    open.openedByUserId = QStringLiteral("u1");
    open.openedAt = at(4);
    open.openingBalanceIqd = 50000;
    open.totalSalesCashIqd = 2000;
    r.sessions = {closed, open};

    CashMovement opening;
    opening.id = QStringLiteral("cm1");
    opening.shopId = kShop;
    opening.sessionId = QStringLiteral("cs1");
    opening.employeeId = QStringLiteral("u1");
    opening.type = CashMovementType::initial;
    opening.amountIqd = 50000;
    opening.amountInPrimaryCurrency = 50000;
    opening.createdAt = at(4);
    // Copies shop, session and employee from the opening movement. The new id matters most, since
    // movements are stored under their id and both would otherwise be put under cm1.
    CashMovement payment = opening;
    payment.id = QStringLiteral("cm2");
    payment.type = CashMovementType::salePayment;
    payment.amountIqd = 2000;
    payment.amountInPrimaryCurrency = 2000;
    payment.relatedDocumentId = QStringLiteral("s1");
    payment.createdAt = at(4, 30);
    r.cashMovements = {opening, payment};

    // Map values keep the type they are written with: 75000.0 is stored as a double, while the
    // variant's stock of 7 further down is an int. Dropping the ".0" would change the type of the
    // value handed to the store.
    r.suppliers = {QVariantMap{{QStringLiteral("id"), QStringLiteral("sup1")},
                               {QStringLiteral("name"), QStringLiteral("شركة الرافدين")},
                               {QStringLiteral("shopId"), kShop},
                               {QStringLiteral("balance"), 75000.0}}};
    // The total is the 50 units of layer l1 at 1000 each. createdAt holds a Timestamp wrapped in a
    // QVariant, not a string or a number, so the value passed to the store is of that custom type.
    r.purchaseOrders = {QVariantMap{{QStringLiteral("id"), QStringLiteral("po1")},
                                    {QStringLiteral("supplierId"), QStringLiteral("sup1")},
                                    {QStringLiteral("shopId"), kShop},
                                    {QStringLiteral("status"), QStringLiteral("received")},
                                    {QStringLiteral("totalCost"), 50000.0},
                                    {QStringLiteral("createdAt"), QVariant::fromValue(at(1))}}};
    // The shopId entry is needed here, because saveOnlineOrder() is given the map alone and no
    // shop argument.
    r.onlineOrders = {QVariantMap{{QStringLiteral("id"), QStringLiteral("oo1")},
                                  {QStringLiteral("shopId"), kShop},
                                  {QStringLiteral("status"), QStringLiteral("pending")},
                                  {QStringLiteral("total"), 4500.0},
                                  {QStringLiteral("createdAt"), QVariant::fromValue(at(6))}}};
    // Refunds one of the two units of sale s1, at 1500.
    r.returns = {QVariantMap{{QStringLiteral("id"), QStringLiteral("r1")},
                             {QStringLiteral("saleId"), QStringLiteral("s1")},
                             {QStringLiteral("shopId"), kShop},
                             {QStringLiteral("refund"), 1500.0}}};
    r.plans = {{QStringLiteral("ip1"), QVariantMap{{QStringLiteral("id"), QStringLiteral("ip1")},
                                                  {QStringLiteral("clientId"), QStringLiteral("c1")},
                                                  {QStringLiteral("total"), 90000.0}}}};
    // The planId points to ip1 above; this payment covers 30000 of that plan's 90000.
    r.payments = {{QStringLiteral("pay1"), QVariantMap{{QStringLiteral("id"), QStringLiteral("pay1")},
                                                      {QStringLiteral("planId"), QStringLiteral("ip1")},
                                                      {QStringLiteral("amount"), 30000.0}}}};
    // The key sn1 and the serialNumber SN-0001 are different strings, and the map has no "id"
    // entry, so the key is known only from the pair.
    r.serials = {{QStringLiteral("sn1"), QVariantMap{{QStringLiteral("serialNumber"), QStringLiteral("SN-0001")},
                                                    {QStringLiteral("productId"), QStringLiteral("p1")},
                                                    {QStringLiteral("status"), QStringLiteral("in_stock")}}}};
    // Belongs to p2, the product with hasVariants set, and its stock of 7 equals that product's
    // whole stock.
    r.variants = {{QStringLiteral("v1"), QVariantMap{{QStringLiteral("id"), QStringLiteral("v1")},
                                                    {QStringLiteral("productId"), QStringLiteral("p2")},
                                                    {QStringLiteral("name"), QStringLiteral("كيلو")},
                                                    {QStringLiteral("stock"), 7}}}};
    // The one record with nesting: a list of maps inside the map, so it exercises storing values
    // more than one level deep.
    r.composites = {{QStringLiteral("k1"), QVariantMap{{QStringLiteral("id"), QStringLiteral("k1")},
                                                      {QStringLiteral("name"), QStringLiteral("سلة رمضان")},
                                                      {QStringLiteral("components"),
                                                       QVariantList{QVariantMap{{QStringLiteral("productId"),
                                                                                 QStringLiteral("p1")},
                                                                                {QStringLiteral("quantity"), 2}}}}}}};
    // The report map names its client but not its own id cr1. The total repeats sale s1, as the
    // supplier report below repeats purchase order po1.
    r.customerReports = {{QStringLiteral("cr1"), QVariantMap{{QStringLiteral("clientId"), QStringLiteral("c1")},
                                                            {QStringLiteral("total"), 3000.0}}}};
    r.supplierReports = {{QStringLiteral("sr1"), QVariantMap{{QStringLiteral("supplierId"), QStringLiteral("sup1")},
                                                            {QStringLiteral("total"), 50000.0}}}};
    r.shop = QVariantMap{{QStringLiteral("id"), kShop},
                         {QStringLiteral("name"), QStringLiteral("متجر النور")},
                         {QStringLiteral("ownerId"), QStringLiteral("owner")}};
    r.exchangeRate = QVariantMap{{QStringLiteral("rate"), 1310.0}, {QStringLiteral("updatedAt"), QVariant::fromValue(at(4))}};
    // The key pending_1 is found only in the pair, and the shop only in the map, since the save
    // call takes no shop argument.
    r.pendingOrder = {QStringLiteral("pending_1"), QVariantMap{{QStringLiteral("shopId"), kShop},
                                                              {QStringLiteral("total"), 1200.0}}};
    return r;
}

// The audit entry written with the records (the store answers no read of it).
inline QVariantMap auditEntry()
{
    // Carries the time of sale s1. writeEveryRecord() does not write this entry, so storing it is
    // up to the caller.
    return QVariantMap{{QStringLiteral("id"), QStringLiteral("a1")},
                       {QStringLiteral("action"), QStringLiteral("sale_recorded")},
                       {QStringLiteral("at"), QVariant::fromValue(at(4, 30))}};
}

// Writes every record of `records` through the store's record operations. The cash movements have
// no record operation (their repository writes the box itself, under the movement's id).
inline void writeEveryRecord(LocalStorageService &store, const Records &r)
{
    // Products go in as one batch, the other lists one record at a time. Each LocalRecords object
    // is a temporary that lives for a single statement, while all of them work on the same store.
    ProductLocalRecords(store).saveProductsBatch(kShop, r.products);
    for (const Sale &sale : r.sales)
        SaleLocalRecords(store).saveSale(kShop, sale);
    for (const Client &client : r.clients)
        ClientLocalRecords(store).saveClient(kShop, client);
    for (const CostLayer &layer : r.costLayers)
        InventoryLocalRecords(store).saveCostLayer(kShop, layer);
    for (const ConsumedCostLayer &layer : r.consumedLayers)
        InventoryLocalRecords(store).saveConsumedCostLayer(kShop, layer);
    for (const InventoryMovement &movement : r.movements)
        InventoryLocalRecords(store).saveInventoryMovement(kShop, movement);
    // No shop argument here, nor for the drawer sessions and online orders below: the record's own
    // shopId is the only place the shop is given.
    for (const InventoryCountSession &count : r.counts)
        InventoryLocalRecords(store).saveInventoryCount(count);
    for (const Brand &brand : r.brands)
        BrandLocalRecords(store).storeBrand(kShop, brand);
    for (const Category &category : r.categories)
        CategoryLocalRecords(store).saveCategory(kShop, category);
    for (const Discount &discount : r.discounts)
        DiscountLocalRecords(store).saveDiscount(kShop, discount);
    for (const Employee &employee : r.employees)
        EmployeeLocalRecords(store).storeEmployee(kShop, employee);
    for (const ExpenseRecord &expense : r.expenses)
        ExpenseLocalRecords(store).saveExpense(kShop, expense);
    for (const OwnerTransaction &transaction : r.ownerTransactions)
        OwnerTransactionLocalRecords(store).saveOwnerTransaction(kShop, transaction);
    for (const CashDrawerSession &session : r.sessions)
        CashDrawerLocalRecords(store).saveCashDrawerSession(session);
    // The id is dereferenced without a check, so every movement in the list must have one set.
    for (const CashMovement &movement : r.cashMovements)
        store.box(QStringLiteral("cash_movements"))->put(*movement.id, movement.toMap());
    for (const QVariantMap &supplier : r.suppliers)
        store.saveSupplier(kShop, supplier);
    for (const QVariantMap &order : r.purchaseOrders)
        store.savePurchaseOrder(kShop, order);
    for (const QVariantMap &order : r.onlineOrders)
        store.saveOnlineOrder(order);
    for (const QVariantMap &returned : r.returns)
        store.saveReturn(kShop, returned);
    // For the paired kinds the first element becomes the id argument and the map is passed on
    // unchanged; nothing here compares it with an "id" inside the map.
    for (const auto &[id, plan] : r.plans)
        store.saveInstallmentPlan(kShop, id, plan);
    for (const auto &[id, payment] : r.payments)
        store.saveInstallmentPayment(kShop, id, payment);
    for (const auto &[id, serial] : r.serials)
        store.saveSerialNumber(kShop, id, serial);
    for (const auto &[id, variant] : r.variants)
        store.saveProductVariant(kShop, id, variant);
    for (const auto &[id, composite] : r.composites)
        store.saveCompositeProduct(kShop, id, composite);
    for (const auto &[id, report] : r.customerReports)
        store.saveCustomerReport(kShop, id, report);
    for (const auto &[id, report] : r.supplierReports)
        store.saveSupplierReport(kShop, id, report);
    store.saveShop(kShop, r.shop);
    // The rate map names no shop, so kShop as the argument is the only link between the two.
    store.saveExchangeRate(kShop, r.exchangeRate);
    store.savePendingOnlineOrder(r.pendingOrder.first, r.pendingOrder.second);
}

} // namespace norvale::test::stored_store
