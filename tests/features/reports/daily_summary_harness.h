/*
 * Builds one shop on a fake clock and a shared cloud, and gives tests short calls that write
 * finished records straight into its local storage. The constructor wires every repository to the
 * same machine and environment, then puts the facts service on top; summarySources and
 * profitSources hand that one service to the two controllers, so both read the same stored rows.
 * The store calls work out very little themselves, so the figures a test passes must already agree
 * with each other. Asynchronous calls go through run, which drives them with the harness clock.
 */
#pragma once

// One machine's sales, orders, returns, drawer sessions and movements stored as the application
// stores them, with the daily summary and the profit report over its real sales facts.

#include "core/config/preferences_store.h"
#include "core/data/repo_test_fixture.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/installments/data/installment_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/daily_sales_summary_controller.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/profit_report_controller.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/shop_date_utils.h"
#include "support/drive.h"

#include <QTimeZone>

#include <memory>

namespace norvale::test {

using namespace Qt::StringLiterals;

// Takes a wall-clock time at a fixed offset of three hours and gives the same instant in UTC:
// 10:00 on 5 January 2020 becomes 07:00 UTC. Times before 03:00 land on the previous UTC date,
// which is what makes them useful for testing day boundaries.
inline QDateTime iraqAt(QDate date, int hour, int minute = 0)
{
    return QDateTime(date, QTime(hour, minute), QTimeZone(3 * 3600)).toUTC();
}

struct DailySummaryHarness {
    static inline const QString kShop = u"owner1"_s;

    // The order of the steps matters: the clock is set before the shop document is written and the
    // machine is built, the machine exists before the repositories that take its parts, and the
    // facts service comes last because it takes three of those repositories.
    explicit DailySummaryHarness(QDateTime now)
    {
        clock->setNow(Timestamp::fromDateTime(now));
        // The shop's document names the shop id as its own owner, so one string serves as shop,
        // owner and, in the records below, employee.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        // The environment is made from plain pointers to the clock and the machine's connectivity,
        // so it owns neither; both must stay alive as long as the repositories.
        const RepositoryEnvironment env{clock.get(), &machine->connectivity};
        preferences = std::make_shared<PreferencesStore>(machine->storeDir.filePath(u"preferences.ini"_s));
        ids = std::make_unique<UnifiedArabicIdGenerator>(preferences, *clock);
        sales = std::make_shared<SalesRepository>(machine->database, *machine->local, *machine->sync, &machine->auth, env);
        orders = std::make_shared<OnlineOrdersRepository>(machine->database, *machine->local, *machine->sync,
                                                          &machine->auth, env);
        returns = std::make_shared<ReturnRepository>(machine->database, *machine->local, *machine->sync, &machine->auth, env);
        // Movements must exist before the drawer repository, which takes them as a constructor
        // argument.
        movements = std::make_shared<CashMovementRepository>(machine->database, *machine->local, *machine->sync,
                                                             *machine->queue, *ids, &machine->auth, env);
        cash = std::make_shared<CashDrawerRepository>(machine->database, *machine->local, *machine->sync, &machine->auth,
                                                      *ids, movements, env);
        installments = std::make_shared<InstallmentRepository>(machine->database, *machine->local, *machine->sync,
                                                               &machine->auth, env);
        // The box holds the shop's sales (an old one of 2020), so it answers for them offline.
        storeSale(u"S-2020"_s, iraqAt(QDate(2020, 1, 5), 10), 1'000, 0, 0, {});
        // The mark comes after the old sale is stored, while the machine has not yet been set
        // online here. That sale is a real row of 1,000, so a period reaching back to 5 January
        // 2020 has to reckon with it.
        sales->markSalesBoxWhole(kShop);
        machine->setOnline(true);
        FinancialFactsService::Sources fs;
        fs.sales = sales;
        fs.orders = orders;
        fs.returns = returns;
        fs.local = machine->local.get();
        // A constant rate keeps converted figures the same in every test, whatever else is stored.
        fs.currentRate = [] { return 1500.0; };
        facts = std::make_shared<FinancialFactsService>(fs);
    }

    DailySalesSummaryController::Sources summarySources()
    {
        DailySalesSummaryController::Sources s =
            DailySalesSummaryController::Sources::of(facts, cash, *machine->local, installments, clock);
        // Replaces the source that Sources::of supplied with the harness's own list. It ignores
        // the shop and the period, so a test must add only payments that belong in the period it
        // asks for. The list is read at each call, so payments added after the controller is built
        // still count.
        s.installmentPayments = [this](QString, Timestamp, Timestamp) -> QCoro::Task<QList<InstallmentPayment>> {
            co_return QList<InstallmentPayment>(installmentList);
        };
        return s;
    }

    // Only the sales facts are real here. Expenses, inventory movements, product costs and
    // installment payments all come back empty, so they add nothing to the profit report.
    ProfitReportController::Sources profitSources()
    {
        ProfitReportController::Sources s;
        // Captures the harness itself, so a controller holding these sources must not outlive it.
        s.facts = [this](QString shop, QDateTime start, QDateTime end) {
            return facts->coreSalesFacts(std::move(shop), std::move(start), std::move(end));
        };
        s.expenses = [](QString, Timestamp, Timestamp) -> QCoro::Task<QList<ExpenseRecord>> { co_return {}; };
        s.movements = [](QString, QDateTime, QDateTime) -> QCoro::Task<QList<InventoryMovement>> { co_return {}; };
        s.productCosts = [](QString) { return QHash<QString, double>(); };
        s.installmentPayments = [](QString, Timestamp, Timestamp) -> QCoro::Task<QList<InstallmentPayment>> {
            co_return {};
        };
        return s;
    }

    // Paid is derived as total less due: a total of 10,000 with 4,000 due stores 6,000 paid. The
    // payment entries are stored as given and not checked against that figure, so the caller keeps
    // the two in step. Without a session the sale belongs to no drawer session.
    void storeSale(const QString &id, const QDateTime &at, double total, double due, double cost,
                   QList<QVariantMap> entries, std::optional<QString> session = std::nullopt)
    {
        Sale s;
        s.id = id;
        s.shopId = kShop;
        s.employeeId = kShop;
        s.createdAt = Timestamp::fromDateTime(at);
        s.totalInPrimaryCurrency = total;
        s.finalTotalAmount = total;
        s.paidInPrimaryCurrency = total - due;
        s.dueInPrimaryCurrency = due;
        s.costInPrimaryCurrency = cost;
        s.paymentMethods = std::move(entries);
        s.cashDrawerSessionId = std::move(session);
        CartItem line;
        line.productId = u"P"_s;
        line.name = u"منتج"_s;
        line.quantity = 1;
        // The single line's price equals the sale's total, so lines and total agree with no
        // discount between them.
        line.pricesIqd = {{u"retail"_s, total}};
        s.items = {line};
        SaleLocalRecords(*machine->local).saveSale(kShop, s);
    }

    // Stores the return alone and leaves the original sale's row as it was. The returned line has
    // no price; the money is in the refund and cost figures on the return itself.
    void storeReturn(const QString &id, const QString &saleId, const QDateTime &at, double refund, double cost)
    {
        ReturnTransaction r;
        r.id = id;
        r.shopId = kShop;
        r.originalSaleId = saleId;
        r.processedByEmployeeId = kShop;
        r.refundAmountInPrimaryCurrency = refund;
        r.originalRefundAmount = refund;
        r.refundedCogsInPrimaryCurrency = cost;
        r.createdAt = Timestamp::fromDateTime(at);
        CartItem line;
        line.productId = u"P"_s;
        line.name = u"منتج"_s;
        line.quantity = 1;
        r.returnedItems = {line};
        machine->local->saveReturn(kShop, r.toMap());
    }

    // Subtotal equals total, so no discount or charge separates them. Every order gets number 1,
    // so tests must tell orders apart by id.
    void storeOrder(const QString &id, const QDateTime &at, double total, OrderStatus status,
                    QList<OrderItem> items = {}, PaymentMethod method = PaymentMethod::cashOnDelivery)
    {
        OnlineOrder o;
        o.id = id;
        o.shopId = kShop;
        o.orderNumber = 1;
        o.status = status;
        o.total = total;
        o.subtotal = total;
        o.paymentMethod = method;
        o.items = std::move(items);
        o.createdAt = Timestamp::fromDateTime(at);
        // The update time equals the creation time, so an order stored as delivered carries no
        // later moment for its delivery.
        o.updatedAt = o.createdAt;
        orders->storeLocally(o);
    }

    // Sales, returns and cost rows written here all name product P, so pass that id when the
    // product has to match them.
    void storeProduct(const QString &id, double cost)
    {
        Product p;
        p.id = id;
        p.shopId = kShop;
        p.name = u"منتج "_s + id;
        p.costPriceInPrimaryCurrency = cost;
        ProductLocalRecords(*machine->local).saveProduct(kShop, p);
    }

    // Ties a consumed cost row to a sale by its id. Every row names layer L1, but only by name:
    // the harness stores no such layer.
    void storeRow(const QString &id, const QString &saleId, const QDateTime &at, double quantity, double cost)
    {
        ConsumedCostLayer row;
        row.id = id;
        row.originalCostLayerId = u"L1"_s;
        row.saleId = saleId;
        row.productId = u"P"_s;
        row.quantityConsumed = quantity;
        row.costAtTimeOfConsumption = cost;
        row.createdAt = Timestamp::fromDateTime(at);
        InventoryLocalRecords(*machine->local).saveConsumedCostLayer(kShop, row);
    }

    // A session opened at `opened` with `float_`, closed at `closed` with `counted` when given.
    void storeSession(const QString &id, const QDateTime &opened, double float_, std::optional<QDateTime> closed = {},
                      std::optional<double> counted = {}, double salesCash = 0)
    {
        CashDrawerSession s;
        s.id = id;
        s.shopId = kShop;
        s.openedByUserId = kShop;
        s.openedAt = Timestamp::fromDateTime(opened);
        s.openingBalanceIqd = float_;
        // The cash from sales is what the caller states; it is not summed from the sales stored
        // with this session's id.
        s.totalSalesCashIqd = salesCash;
        // A counted amount has an effect only together with a closing time. Closing without a
        // count leaves the closing cash empty.
        if (closed) {
            s.status = CashDrawerStatus::closed;
            s.endedAt = Timestamp::fromDateTime(*closed);
            s.closedByUserId = kShop;
            s.closingCashIqd = counted;
            // Runs last, once the opening balance, sales cash and counted cash it may draw on are
            // in place.
            s.settleClosingFigures();
        }
        CashDrawerLocalRecords(*machine->local).saveCashDrawerSession(s);
    }

    // Puts the movement directly into its box and does not touch the session's row. The amount is
    // stored unchanged in both fields, which treats the dinar as the primary currency.
    void storeMovement(const QString &id, const QString &session, CashMovementType type, double amount,
                       const QDateTime &at)
    {
        CashMovement m;
        m.id = id;
        m.shopId = kShop;
        m.sessionId = session;
        m.employeeId = kShop;
        m.type = type;
        m.amountIqd = amount;
        m.amountInPrimaryCurrency = amount;
        m.createdAt = Timestamp::fromDateTime(at);
        machine->local->box(CashMovementRepository::kBox)->put(id, m.toMap());
    }

    template <typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), *clock); }
    void run(QCoro::Task<void> task) { drive(std::move(task), *clock); }

    // Must stay ahead of the cloud: members are initialised in declaration order, and the cloud's
    // initialiser dereferences this pointer.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    SharedCloud cloud{*clock};
    // Declared before the repositories so that it is destroyed after the harness has let go of
    // them, since they are built on its database and local store.
    std::unique_ptr<Machine> machine;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<UnifiedArabicIdGenerator> ids;
    std::shared_ptr<SalesRepository> sales;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::shared_ptr<ReturnRepository> returns;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> cash;
    std::shared_ptr<InstallmentRepository> installments;
    std::shared_ptr<FinancialFactsService> facts;
    QList<InstallmentPayment> installmentList;
};

} // namespace norvale::test
