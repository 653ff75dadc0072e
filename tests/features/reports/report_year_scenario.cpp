/*
 * Records a whole shop year into local storage with the machine offline, counting what it does as
 * it goes. seed builds the till and its services, writes the catalogue, then runs the days in
 * order. Each day opens a drawer session, makes its sales, orders, expenses and stock changes, and
 * closes the session in the evening. Sales queue returns and installment payments, which the same
 * evening or a later one carries out, so no day may be skipped. What happens follows from the
 * day's number and running indexes, with no chance involved.
 */
#include "features/reports/report_year_scenario.h"

#include "features/discounts/domain/discount.h"
#include "features/employees/data/employee_local_records.h"
#include "features/employees/domain/employee.h"
#include "features/installments/domain/installment_plan.h"
#include "features/inventory/application/inventory_count_controller.h"
#include "features/inventory/data/inventory_count_repository.h"
#include "features/inventory/domain/bulk_inventory_adjustment.h"

#include "shared/utils/shop_date_utils.h"

#include <QTimeZone>

#include <cmath>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Stands outside the ids P0 to P4, so picking a product by remainder in sell or storeOrder does
// not land on it.
const QString kVariantProduct = u"SHIRT"_s;
// Prices and costs are read by the same index as the product's number, so both arrays must keep
// this length. Each price is above its cost.
constexpr int kProducts = 5;
const double kPrices[kProducts] = {2500, 4000, 6000, 1750, 12000};
const double kCosts[kProducts] = {1000, 2600, 3900, 900, 8000};

// Ids count from 0 while the shown names count from 1: P0 is the product named with 1.
QString productId(int i) { return u"P"_s + QString::number(i); }
QString clientId(int i) { return u"C"_s + QString::number(i); }

// Throws at the first step that fails, so the year stops there and its counts are not compared
// with records that were never made.
void check(bool ok, const QString &what)
{
    if (!ok)
        throw std::runtime_error("the year could not be recorded: " + what.toStdString());
}

QVariantMap payment(const QString &type, double amount)
{
    return {{u"type"_s, type}, {u"amount"_s, amount}, {u"currency"_s, u"IQD"_s}};
}

// A line with just a retail price in dinars. The dollar line in sell passes 0 for it and sets its
// own currency and price afterwards.
CartItem line(const QString &id, const QString &name, double quantity, double price)
{
    CartItem item;
    item.productId = id;
    item.name = name;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, price}};
    return item;
}

} // namespace

ReportYearScenario::ReportYearScenario() = default;
ReportYearScenario::~ReportYearScenario() = default;

Timestamp ReportYearScenario::iraq(QDate day, int hour, int minute)
{
    return Timestamp::fromDateTime(QDateTime(day, QTime(hour, minute), QTimeZone(3 * 3600)).toUTC());
}

// Writes what the days draw on. The shop's document goes to the cloud side and is waited for;
// products, layers, clients and employees go straight into the till's local storage, so the till
// must exist already.
void ReportYearScenario::catalogue()
{
    LocalStorageService &local = *till->machine.local;
    const QVariantMap shop{{u"ownerId"_s, kShop}, {u"name"_s, u"متجر النور"_s}};
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), shop));
    // Saves one untouched cost layer, with as much remaining as it began with, dated 1 December of
    // the year before so that it is older than any sale. Its id ends in the variant or in x:
    // L-P0-x, L-SHIRT-v0.
    auto layer = [&](const QString &id, std::optional<QString> variant, int quantity, double cost) {
        CostLayer l;
        l.id = u"L-"_s + id + u"-"_s + variant.value_or(u"x"_s);
        l.productId = id;
        l.variantId = variant;
        l.shopId = kShop;
        l.purchaseOrderId = u"manual_adjustment"_s;
        l.costInPrimaryCurrency = cost;
        l.purchaseCurrency = u"IQD"_s;
        l.initialQuantity = quantity;
        l.remainingQuantity = quantity;
        l.createdAt = iraq(QDate(kYear - 1, 12, 1), 9);
        InventoryLocalRecords(local).saveCostLayer(kShop, l);
    };
    for (int i = 0; i < kProducts; ++i) {
        Product p;
        p.id = productId(i);
        p.name = u"منتج "_s + QString::number(i + 1);
        p.shopId = kShop;
        p.stock = 50'000;
        p.pricesIqd = {{u"retail"_s, kPrices[i]}};
        p.pricesUsd = {{u"retail"_s, 2}};
        p.costPriceInPrimaryCurrency = kCosts[i];
        p.categoryId = i < 3 ? u"cat-food"_s : u"cat-home"_s;
        p.category = i < 3 ? u"مواد غذائية"_s : u"أدوات منزلية"_s;
        ProductLocalRecords(local).saveProduct(kShop, p);
        // The layer holds the same quantity as the product's stock, so the two start in agreement.
        layer(*p.id, std::nullopt, p.stock, kCosts[i]);
    }
    // A shirt in two colours, each with its stock and layer.
    for (int v = 0; v < 2; ++v) {
        ProductVariant variant;
        variant.id = u"v"_s + QString::number(v);
        variant.productId = kVariantProduct;
        variant.shopId = kShop;
        variant.sku = kVariantProduct + u"-"_s + *variant.id;
        variant.stock = 5'000;
        local.saveProductVariant(kShop, *variant.id, variant.toMap());
        layer(kVariantProduct, variant.id, 5'000, 3000);
    }
    // The shirt's stock of 10,000 is the sum of its two variants at 5,000 each. It gets no layer
    // of its own, since the variants already have theirs and a third would count the goods twice.
    Product shirt;
    shirt.id = kVariantProduct;
    shirt.name = u"قميص"_s;
    shirt.shopId = kShop;
    shirt.stock = 10'000;
    shirt.hasVariants = true;
    shirt.pricesIqd = {{u"retail"_s, 9000}};
    shirt.costPriceInPrimaryCurrency = 3000;
    shirt.categoryId = u"cat-home"_s;
    shirt.category = u"أدوات منزلية"_s;
    ProductLocalRecords(local).saveProduct(kShop, shirt);

    for (int c = 0; c < 5; ++c) {
        Client client(kShop, u"زبون "_s + QString::number(c + 1));
        client.id = clientId(c);
        ClientLocalRecords(local).saveClient(kShop, client);
    }
    // The names are matched to kCashiers by position, so there must be at least one for each
    // cashier.
    const QStringList names{u"علي"_s, u"سارة"_s, u"عمر"_s};
    for (qsizetype i = 0; i < kCashiers.size(); ++i)
        EmployeeLocalRecords(local).saveEmployee(
            kShop, Employee{kCashiers[i], kShop, names[i], u"Cashier"_s, std::nullopt, true, clock.now()});
}

void ReportYearScenario::seed()
{
    clock.setNow(iraq(QDate(kYear - 1, 12, 31), 9));
    till = std::make_unique<ReturnTill>(cloud, kShop);
    // Goes offline before anything is recorded, so the year's records are made on this machine
    // without the cloud.
    till->machine.setOnline(false);
    till->sales->markSalesBoxWhole(kShop);
    // The repositories get the scenario's own clock and connectivity through this, so what they
    // date falls in the recorded year and not on the day the test runs.
    const RepositoryEnvironment env{&clock, &till->machine.connectivity};
    expenses = std::make_shared<ExpenseRepository>(till->machine.database, *till->machine.local, *till->machine.sync,
                                                   &till->machine.auth, till->ids, env);
    orders = std::make_shared<OnlineOrdersRepository>(till->machine.database, *till->machine.local,
                                                      *till->machine.sync, &till->machine.auth, env);
    expenseService = std::make_unique<ExpenseService>(ExpenseService::Services{
        expenses, till->cash, &till->machine.auth, &till->shopSource, &till->employee, nullptr});
    // After the till, whose storage it writes to, and before the first day, whose sales read the
    // products.
    catalogue();

    int dayIndex = 0;
    // dayIndex is 0 on the first day and grows with the date; the spacing of events within the
    // year is worked out from it.
    for (QDate day = yearStart(); day <= yearEnd(); day = day.addDays(1), ++dayIndex)
        recordDay(day, dayIndex);
    // Leaves the owner signed in and the clock on 10 January of the next year, when the recorded
    // year is wholly past.
    till->machine.auth.signIn(kShop);
    clock.setNow(iraq(QDate(kYear + 1, 1, 10), 12));
}

// Runs one day from the drawer's opening at 8:30 to its closing at 22:00. The clock is set by hand
// before each step, and whoever is signed in at that moment is the one acting. Sales must come
// before the evening loops, which also carry out what was queued the same day.
void ReportYearScenario::recordDay(QDate day, int dayIndex)
{
    ReturnTill &t = *till;
    // The rate changes once, on 1 July; dollar lines sold later in the day use it.
    t.rate = day.month() <= 6 ? kFirstHalfRate : kSecondHalfRate;
    // The owner keeps the till every fourth day; a cashier the others.
    const QString who = dayIndex % 4 == 3 ? kShop : kCashiers[dayIndex % 4];
    t.machine.auth.signIn(who);
    clock.setNow(iraq(day, 8, 30));
    const QString session = *t.run(t.cash->openSession(kShop, who, 50'000)).id;

    // Every ninth day has a fifth sale. Sales start at 9:15 and follow two hours apart, so the
    // fifth is at 17:15, still before the evening's steps. A year of 365 days has 41 such days and
    // so 365 × 4 + 41 = 1,501 sales.
    const int salesToday = 4 + (dayIndex % 9 == 0 ? 1 : 0);
    for (int s = 0; s < salesToday; ++s) {
        clock.setNow(iraq(day, 9 + 2 * s, 15));
        // The index runs on through the year and does not restart each day, so the mix of sales
        // shifts from day to day.
        sell(day, m_saleIndex++);
    }

    // About 200 orders over the year, every other day or so.
    if ((dayIndex * 200) / 365 != ((dayIndex + 1) * 200) / 365) {
        // Whole-number division makes the two sides differ just on days when the running share
        // passes the next whole order. On day 0 both are 0; on day 1 they are 200 / 365 = 0 and
        // 400 / 365 = 1, so the first order falls there. Over 365 days the steps add up to 200.
        clock.setNow(iraq(day, 19, 0));
        storeOrder(day, m_orderIndex++);
    }
    // About 300 expenses, the thirtieth of each run of thirty a supplier's payment.
    if ((dayIndex * 300) / 365 != ((dayIndex + 1) * 300) / 365) {
        clock.setNow(iraq(day, 19, 20));
        const int e = m_expenseIndex++;
        // The first is e = 29, then 59, and so on: ten among 300 expenses.
        const bool supplier = e % 30 == 29;
        const QList<ExpenseCategory> kinds{ExpenseCategory::rent, ExpenseCategory::utilities,
                                           ExpenseCategory::salaries, ExpenseCategory::marketing,
                                           ExpenseCategory::maintenance};
        // The owner pays it from the day's drawer.
        t.machine.auth.signIn(kShop);
        // The amount runs from 5,000 to 9,000 in steps of 250 and starts again after seventeen
        // expenses.
        t.run(expenseService->recordExpense(supplier ? ExpenseCategory::inventory : kinds[e % kinds.size()],
                                            supplier ? u"دفعة للمورد"_s : u"مصروف "_s + QString::number(e), kShop,
                                            5'000 + 250 * (e % 17)));
        // Hands the till back to the day's keeper, so that the steps after this are not recorded
        // under the owner on a cashier's day.
        t.machine.auth.signIn(who);
        ++m_counts.expenses;
        if (supplier)
            ++m_counts.supplierPayments;
    }
    // Twenty stock-outs over the year, and one count that found three pieces short.
    if (dayIndex % 18 == 5 && m_counts.stockOuts < 20) {
        // Days 5, 23 and so on up to 347 give exactly twenty in 365 days. In a leap year day 365
        // would be the twenty-first, and the limit holds it back.
        clock.setNow(iraq(day, 19, 40));
        BulkInventoryAdjustment out;
        out.productId = productId(m_counts.stockOuts % kProducts);
        // Negative because goods leave: one piece and two pieces in turn, going round the five
        // products.
        out.delta = -1 - m_counts.stockOuts % 2;
        out.reasonCode = BulkAdjustReasonCode::damage;
        out.notes = u"تالف"_s;
        // One movement was sent, so anything but one success means it was not recorded.
        check(t.run(t.inventory->recordBulkMovements({out}, kShop)).successCount == 1, u"a stock-out"_s);
        ++m_counts.stockOuts;
    }
    if (day == QDate(kYear, 9, 30)) {
        // The stock count of the quarter finds three pieces of the second product short.
        clock.setNow(iraq(day, 19, 45));
        // The lock pointer shares ownership with the layers object while pointing at the lock
        // inside it. The count thus takes the same locks as the layers and keeps their owner alive
        // as long as it needs them.
        auto counts = std::make_shared<InventoryCountRepository>(
            t.machine.database, *t.machine.local, *t.machine.sync, &t.machine.auth, t.inventory,
            std::shared_ptr<KeyedLock>(t.layers, &t.layers->locks()), t.ids, t.env);
        t.machine.auth.signIn(kShop);
        InventoryCountController count(InventoryCountController::Services{counts, &clock});
        check(t.run(count.startNewSession(u"جرد الربع"_s, kShop)).has_value(), u"the count's start"_s);
        // Read at this moment, because nine months of sales have moved the stock; the count is
        // three less than whatever is there, and not a fixed figure.
        const int shelf = ProductLocalRecords(*t.machine.local).getProduct(kShop, productId(1))->stock;
        count.updateItemCount(productId(1), std::nullopt, shelf - 3);
        check(t.run(count.completeAndApplyAdjustments(kShop)), u"the count"_s);
        t.machine.auth.signIn(who);
        ++m_counts.countShortages;
    }
    clock.setNow(iraq(day, 20, 0));
    // Removing an entry moves the next one into its place, so i advances just when nothing was
    // removed. The entry is removed after giveBack, which still reads it by reference.
    for (qsizetype i = 0; i < m_returns.size();) {
        if (m_returns[i].day == day) {
            if (m_returns[i].laterMonth && beforeLaterMonthReturn) {
                // The callback is free to move the clock, so the time is put back before the
                // return is recorded.
                const Timestamp at = clock.now();
                beforeLaterMonthReturn(day, m_returns[i].soldMonth);
                clock.setNow(at);
            }
            giveBack(m_returns[i]);
            m_returns.removeAt(i);
        } else {
            ++i;
        }
    }
    clock.setNow(iraq(day, 20, 30));
    // Same walk as for the returns, half an hour later.
    for (qsizetype i = 0; i < m_payments.size();) {
        if (m_payments[i].day == day) {
            payInstallment(m_payments[i]);
            m_payments.removeAt(i);
        } else {
            ++i;
        }
    }

    clock.setNow(iraq(day, 22, 0));
    // The session is read again because the copy from the morning knows nothing of the day's cash.
    // Closing with the expected amount leaves the drawer neither short nor over.
    const CashDrawerSession open = CashDrawerLocalRecords(*t.machine.local).getCashDrawerSession(kShop, session).value();
    t.cash->closeSession(session, kShop, who, open.expectedIqd());
}

// Makes the sale numbered k, with its contents and payment chosen by remainders of k, and may then
// void it or queue a return or an installment payment. The total is kept by hand beside the items,
// so a line added here must also be added to it.
void ReportYearScenario::sell(QDate day, int k)
{
    ReturnTill &t = *till;
    const Product product = *ProductLocalRecords(*t.machine.local).getProduct(kShop, productId(k % kProducts));
    // One to three pieces. The discount falls on the same remainder, k % 3 == 0, so a discounted
    // sale has one piece of its first product.
    const double quantity = 1 + k % 3;
    const double price = kPrices[k % kProducts];
    const bool discounted = k % 3 == 0;
    QList<CartItem> items;
    double total = 0;
    if (discounted) {
        // A discount on a third of the sales: on the line or on the whole cart, as the cart takes it.
        t.cart->addProduct(product, u"IQD"_s, u"retail"_s);
        t.cart->updateItemQuantity(*product.id, u"retail"_s, u"IQD"_s, std::nullopt, quantity);
        // Even k takes 10 percent off the line, odd k takes 500 off the cart: sale 0 goes from
        // 2,500 to 2,250, and sale 3 from 1,750 to 1,250.
        if (k % 2 == 0)
            t.cart->applyDiscount(*product.id, u"retail"_s, u"IQD"_s,
                                  Discount::percentage(false, u"خصم"_s, std::nullopt, kShop, 10, clock));
        else
            t.cart->applyCartDiscount(Discount::fixedAmount(true, u"خصم"_s, std::nullopt, kShop, 500, clock));
        // The lines and total are taken from the cart, so the discount is the one the cart worked
        // out.
        items = t.cart->state().items;
        total = t.cart->state().grandTotalIqd();
        ++m_counts.discounted;
    } else {
        items.append(line(*product.id, product.name, quantity, price));
        total = quantity * price;
    }
    // The extra lines from here on are added after any discount, which therefore does not reach
    // them.
    if (k % 4 == 1) {
        // A line priced in dollars at the till's rate of the day.
        CartItem dollars = line(productId((k + 2) % kProducts), u"منتج بالدولار"_s, 1, 0);
        // The line was made with 0 dinars; the dollar currency and price set here take over. Its
        // product is two places on from the first line's, so the two differ.
        dollars.selectedCurrency = u"USD"_s;
        dollars.pricesUsd = {{u"retail"_s, 2}};
        items.append(dollars);
        total += 2 * *t.rate;
        ++m_counts.dollarSales;
    }
    if (k % 7 == 2) {
        CartItem shirt = line(kVariantProduct, u"قميص"_s, 1, 9000);
        // Which colour is sold follows from k being even or odd: sale 2 takes v0 and sale 9 takes
        // v1.
        shirt.variantId = u"v"_s + QString::number(k % 2);
        shirt.variantDisplayName = k % 2 ? u"أزرق"_s : u"أحمر"_s;
        items.append(shirt);
        total += 9000;
        ++m_counts.variantSales;
    }
    if (k % 11 == 4) {
        // The bundle has no record in the catalogue. It is described by its parts, one piece of P0
        // and two of P3, and the line itself carries the price of 7,000.
        CartItem bundle = line(u"BUNDLE"_s, u"سلة الهدايا"_s, 1, 7000);
        bundle.isComposite = true;
        CompositeComponent a;
        a.componentProductId = productId(0);
        a.quantity = 1;
        a.componentName = u"منتج 1"_s;
        CompositeComponent b;
        b.componentProductId = productId(3);
        b.quantity = 2;
        b.componentName = u"منتج 4"_s;
        bundle.compositeComponents = QList<CompositeComponent>{a, b};
        items.append(bundle);
        total += 7000;
        ++m_counts.bundleSales;
    }

    SaleCompletionRequest r;
    r.items = items;
    r.total = total;
    const QString client = clientId(k % 5);
    // Twelve ways to pay, in turn. The returns and installment payments queued below rely on slots
    // 3, 5 and 7, so moving a case here means changing them as well.
    switch (k % 12) {
    case 1:
    case 7:
        r.paid = total;
        r.paymentMethods = {payment(u"card"_s, total)};
        break;
    case 2:
    case 8:
        r.paid = total;
        r.paymentMethods = {payment(u"qr"_s, total)};
        break;
    case 3:
    case 9:
        // Nothing is paid and no method is listed, so the whole total goes on the client's
        // account, which is why a client is needed.
        r.paid = 0;
        r.clientId = client;
        break;
    case 4: {
        // Split over cash and card.
        const double cash = std::round(total / 2);
        r.paid = total;
        r.paymentMethods = {payment(u"cash"_s, cash), payment(u"card"_s, total - cash)};
        ++m_counts.splitSales;
        break;
    }
    case 5: {
        // On an installment plan, a quarter down in cash.
        const double down = std::round(total / 4);
        r.paid = down;
        r.clientId = client;
        r.paymentMethods = {payment(u"cash"_s, down)};
        r.installmentTerms = InstallmentSaleTerms{client, u"زبون"_s, {}, {}, total, down, 3, 1, {product.name}, {}};
        ++m_counts.installmentSales;
        break;
    }
    case 10: {
        // Part paid in cash, the rest on the client's account.
        const double cash = std::round(total * 0.6);
        r.paid = cash;
        r.clientId = client;
        r.paymentMethods = {payment(u"cash"_s, cash)};
        break;
    }
    // Slots 0, 6 and 11: paid in full in cash.
    default:
        r.paid = total;
        r.paymentMethods = {payment(u"cash"_s, total)};
    }
    const std::optional<Sale> sale = t.complete(r);
    // The counters below come after this check, so they count sales that were really completed.
    check(sale && sale->id, u"sale "_s + QString::number(k));
    ++m_counts.sales;
    ++m_completedOn[day];
    const QString saleId = *sale->id;

    // Thirty sales voided at the till soon after, none of them on a plan.
    if (k % 37 == 13 && k % 12 != 5 && m_voided.size() < 30) {
        // Twenty minutes later, still well before the next sale, which sets its own time again.
        // The first candidates are k = 13, 50, 87 and 124; k = 161 is passed over because it is on
        // a plan.
        clock.advance(std::chrono::minutes(20));
        t.run(t.controller->voidSale(SaleLocalRecords(*t.machine.local).getSale(kShop, saleId).value()));
        // A voided sale must be gone from the local records, not merely marked.
        check(!SaleLocalRecords(*t.machine.local).getSale(kShop, saleId), u"void "_s + saleId);
        m_voided.insert(saleId, day);
        ++m_counts.voided;
        // Remembers the first void from March onwards.
        if (!m_voidDay.isValid() && day.month() >= 3)
            m_voidDay = day;
        // Leaves before the queues below, so a voided sale gets neither a return nor an
        // installment payment. It stays counted in the day's completed sales.
        return;
    }
    // 120 returns: a third of them some weeks later, in a later month; the credit sales' ones
    // settle against the client's debt.
    if ((k % 12 == 3 || k % 12 == 7) && (k / 12) % 2 == 0 && m_counts.returns + m_returns.size() < 120) {
        // The returns done plus those still waiting, so the limit of 120 also holds back ones not
        // yet carried out. Every third is sent to a later month.
        const int n = m_counts.returns + int(m_returns.size());
        const bool later = n % 3 == 0;
        // No month is longer than 31 days, so 35 days on is always in another month.
        QDate when = later ? day.addDays(35) : day;
        if (later && day.month() == 12)
            when = day;
        // A sale from 27 November on would be returned in the next year, past the last recorded
        // day, so it is returned the same day instead; 26 November still reaches 31 December.
        if (when.year() != kYear)
            when = day;
        // Whether the month differs is taken from the final date, after the fallbacks above. A
        // same-day return is picked up by that evening's loop.
        m_returns.append({when, saleId, when.month() != day.month(), k % 12 == 3, day.month()});
    }
    // Due twenty days later, or the same evening where that would pass the year's end. The limit
    // of 40 counts the waiting ones too.
    if (k % 12 == 5 && m_counts.installmentPayments + m_payments.size() < 40)
        m_payments.append({day.addDays(20) <= yearEnd() ? day.addDays(20) : day, client, saleId});
}

// Returns one piece of the sale's first line, which is there in each sale whatever was added after
// it.
void ReportYearScenario::giveBack(const PendingReturn &r)
{
    ReturnTill &t = *till;
    // Read from storage at the time of the return, so the controller works on the sale as it was
    // saved and with its own line.
    const Sale stored = SaleLocalRecords(*t.machine.local).getSale(kShop, r.saleId).value();
    t.returnController->setOriginalSale(stored);
    t.returnController->updateReturnQuantity(stored.items[0], 1);
    check(t.process(), u"return of "_s + r.saleId + u": "_s + t.returnController->state().error.value_or(QString()));
    ++m_counts.returns;
    if (r.laterMonth) {
        ++m_counts.returnsInLaterMonth;
        // The month is taken on Iraq's calendar, as the days of the year are.
        const QDate sold = ShopDateUtils::iraqDate(stored.createdAt.toDateTime());
        // Keeps the first such return whose sale was made in February or later, together with the
        // month of that sale.
        if (!m_earlierMonthReturnDay.isValid() && sold.month() >= 2) {
            m_earlierMonthReturnDay = r.day;
            m_monthReturnedLater = sold.month();
            m_laterReturnDay = r.day;
        }
    }
    if (r.againstDebt)
        ++m_counts.returnsAgainstDebt;
}

// sell keeps just the sale's id, so the plan is looked up among the client's plans by the sale it
// came from. If none matches, the year stops with an error.
void ReportYearScenario::payInstallment(const PendingPayment &p)
{
    ReturnTill &t = *till;
    const QList<InstallmentPlan> plans = t.run(t.plans->getPlans(p.clientId, kShop));
    for (const InstallmentPlan &plan : plans) {
        if (plan.saleId == p.saleId && plan.id) {
            // Pays 5,000 or whatever is left if that is less, so a plan is not overpaid.
            t.run(t.installments->recordInstallmentPayment(*plan.id, kShop, std::min(5'000.0, plan.remainingAmount)));
            ++m_counts.installmentPayments;
            return;
        }
    }
    check(false, u"no plan for "_s + p.saleId);
}

// Builds an order from its running number and stores it directly in the local records, with no
// checkout in between.
void ReportYearScenario::storeOrder(QDate day, int o)
{
    OnlineOrder order;
    order.id = u"ORD-"_s + QString::number(o);
    order.shopId = kShop;
    order.orderNumber = o + 1;
    const int slot = o % 20;
    // Of each twenty orders fifteen are delivered, three cancelled and two still pending, so 200
    // orders give 150, 30 and 20.
    order.status = slot < 15 ? OrderStatus::delivered : slot < 18 ? OrderStatus::cancelled : OrderStatus::pending;
    order.paymentMethod = o % 2 ? PaymentMethod::bankTransfer : PaymentMethod::cashOnDelivery;
    const int p = o % kProducts;
    OrderItem item;
    item.productId = productId(p);
    item.productName = u"منتج "_s + QString::number(p + 1);
    item.quantity = 1 + o % 2;
    const double rate = day.month() <= 6 ? kFirstHalfRate : kSecondHalfRate;
    // Numbers ending in 3 fall on slots 3 and 13, both below 15, so each dollar order is also a
    // delivered one.
    if (o % 10 == 3) {
        // A tenth priced in dollars, at the rate of the day.
        order.currency = u"USD"_s;
        item.price = 10;
        order.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, rate}};
        ++m_counts.dollarOrders;
        // Remembers the day of the first delivered dollar order from April onwards.
        if (order.status == OrderStatus::delivered && !m_dollarOrderDay.isValid() && day.month() >= 4)
            m_dollarOrderDay = day;
    } else {
        item.price = kPrices[p];
    }
    order.items = {item};
    // Subtotal and total are in the order's own currency, dollars for a tenth of them, while the
    // cost on the next line is in dinars in either case.
    order.subtotal = order.total = item.price * item.quantity;
    order.costInPrimaryCurrency = kCosts[p] * item.quantity;
    order.createdAt = order.updatedAt = clock.now();
    if (order.status == OrderStatus::delivered) {
        // Half an hour after the order's 19:00, so the delivery falls on the same day it is
        // counted under.
        order.deliveredAt = clock.now().addSeconds(1800);
        ++m_counts.deliveredOrders;
        ++m_deliveredOn[day];
    } else if (order.status == OrderStatus::cancelled) {
        order.cancellationReason = u"ألغاه الزبون"_s;
        ++m_counts.cancelledOrders;
    } else {
        ++m_counts.pendingOrders;
    }
    orders->storeLocally(order);
    ++m_counts.orders;
}

} // namespace norvale::test
