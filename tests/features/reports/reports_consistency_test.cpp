// One year of a shop recorded through the application's own services, read by every sales report
// and the income statement over the year, each month and three single days: every total two
// reports both show is the same number, the months add up to the year, a month reads the same
// after a later month takes some of its sales back, and a voided sale is in no figure of its day.

#include "features/reports/report_year_scenario.h"

#include "features/categories/domain/category.h"
#include "features/employees/data/employee_local_records.h"
#include "features/reports/application/advanced_sales_report_controller.h"
#include "features/reports/application/cashier_performance_controller.h"
#include "features/reports/application/daily_sales_summary_controller.h"
#include "features/reports/application/discount_analysis_controller.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/income_statement_controller.h"
#include "features/reports/application/online_sales_report_controller.h"
#include "features/reports/application/product_sales_figures.h"
#include "features/reports/application/profit_report_controller.h"
#include "features/reports/application/returns_analysis_controller.h"
#include "features/reports/application/statement_reads.h"
#include "features/reports/application/tax_report_controller.h"
#include "features/reports/application/variant_performance_controller.h"
#include "features/reports/presentation/payment_method_report/payment_method_report_screen.h"
#include "features/reports/presentation/product_profitability/product_stats.h"
#include "features/reports/presentation/sales_forecast/sales_forecast_screen.h"
#include "features/shop_setup/data/shop_repository.h"
#include "shared/features/access_sources.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

using Year = ReportYearScenario;
// Copied at static initialization; the scenario's kShop is an inline variable defined earlier in
// this translation unit, so it already holds its value here.
const QString kShop = Year::kShop;
// The two category names work as lookup keys. tax() gives them to the tax report as its category
// list, and read() finds a category by comparing this exact text with the tax rows' names and the
// advanced report's group keys, so a different spelling on either side would read as 0.
const QString kFood = u"مواد غذائية"_s;
const QString kHome = u"أدوات منزلية"_s;
constexpr double kTolerance = 0.01;

// One figure as a report shows it: the report's name and the value.
struct Shown {
    // Used in failure messages. Comparisons go by the entry's position in its list, not by this
    // name.
    QString report;
    double value = 0;
};

// A period's figures by the reports that show them.
struct Reading {
    // A label for failure messages; the period itself is given by the two days below.
    QString period;
    QDate first;
    // The last day belongs to the period: a reading of March ends on 31 March, and a return counts
    // as later when its day is greater than this.
    QDate last;
    // The figures of the table, each as the reports show it.
    QMap<QString, QList<Shown>> totals;
    // What the sums across periods take: revenue, refunds, cost and gross profit.
    double revenue = 0;
    // Derived in read() as sales before refunds less the profit report's revenue, so it can be
    // held against the returns analysis and against the daily summaries.
    double refunds = 0;
    double cost = 0;
    double grossProfit = 0;
    // Point-of-sale and online sales before refunds, from the sales facts. The daily summaries of
    // a month are added up against this figure because their sales are before refunds too.
    double salesBeforeRefunds = 0;
    int count = 0;

    // The first call for a total creates its list, and the order of calls is kept. That order
    // matters twice: the first entry is the reference in expectAgreement(), and two readings of
    // the same month are compared entry by entry.
    void add(const QString &total, const QString &report, double value) { totals[total].append({report, value}); }
};

// Every figure of a total equals the first report's, within a hundredth of a dinar; a failure names
// the report, the period and the two figures.
void expectAgreement(const Reading &r)
{
    for (auto it = r.totals.cbegin(); it != r.totals.cend(); ++it) {
        const QList<Shown> &shown = *it;
        // A list with one entry would pass the loop below without a comparison. This also catches
        // a total whose name is spelled differently in two add() calls, since each spelling then
        // gets a list of its own.
        EXPECT_GE(shown.size(), 2) << r.period.toStdString() << ": " << it.key().toStdString()
                                   << " is shown by one report only";
        // Each figure is held against the first and not against its neighbour, so a single wrong
        // report gives a single failure, unless it is the first one, in which case the others all
        // fail against it.
        for (qsizetype i = 1; i < shown.size(); ++i) {
            EXPECT_NEAR(shown[i].value, shown[0].value, kTolerance)
                << r.period.toStdString() << ": " << it.key().toStdString() << ": " << shown[i].report.toStdString()
                << " shows " << QString::number(shown[i].value, 'f', 2).toStdString() << " where "
                << shown[0].report.toStdString() << " shows " << QString::number(shown[0].value, 'f', 2).toStdString();
        }
    }
}

// Records the year once for the suite and reads it through the reports. wire() builds the shared
// services over the year's till, the helpers below run one report each for a span of Iraq days,
// and read() calls them and files every figure under the name of its total. The tests then hand a
// Reading to expectAgreement() or compare readings with each other. The fixture's state is static,
// so the tests share one recorded year and one clock, and a test that moves the clock has to put
// it back.
class ReportsConsistencyTest : public ::testing::Test {
protected:
    // Installs the callback before seed(), because the callback fires while the year is being
    // recorded and a reading of a month before its later return cannot be made afterwards.
    static void SetUpTestSuite()
    {
        year = new Year();
        year->beforeLaterMonthReturn = [](QDate, int month) {
            // Keeps the first reading only. The first call comes before any return of an earlier
            // month's sale is recorded, so the month is read while no later month has touched it,
            // and the slow read() runs once here.
            if (monthBeforeItsReturn)
                return;
            // seed() is still running, so the wiring after it has not happened yet and the report
            // services read() uses would be null.
            wire();
            // The sold month runs from its first day to the day before the next month's first: for
            // month 3, 1 March plus a month is 1 April, less a day is 31 March.
            const QDate first(Year::kYear, month, 1);
            monthBeforeItsReturn = read(u"month "_s + first.toString(u"yyyy-MM"_s) + u" before a later return"_s, first,
                                        first.addMonths(1).addDays(-1));
        };
        year->seed();
        // Builds the services again over the finished year, so the tests do not go on with the
        // ones the callback made partway through it.
        wire();
    }
    // The services go before the year because they were built with pointers and references into
    // its till: the local store, the sync service and the sign-in of the till's machine.
    static void TearDownTestSuite()
    {
        facts.reset();
        shops.reset();
        delete year;
        year = nullptr;
    }

    // Null outside the suite's lifetime. The static helpers dereference it without a check, so
    // they may run only between its creation in SetUpTestSuite() and its deletion in
    // TearDownTestSuite().
    static inline Year *year = nullptr;

    // The reports' reads over the year's till.
    static void wire()
    {
        ReturnTill &t = *year->till;
        LocalStorageService *local = t.machine.local.get();
        // These sources feed the one facts service that most of the reports below share. The
        // profit report and the income statement reach expenses and stock movements by separate
        // paths, which is why their agreement on those says something.
        FinancialFactsService::Sources fs;
        fs.sales = t.sales;
        fs.orders = year->orders;
        fs.returns = t.returns;
        fs.local = local;
        // The rate for records that stored none. The same constant goes to every other place in
        // this fixture that takes a current rate; if one report got 1310 instead of 1480, a 10
        // dollar record without a rate would read 13,100 there and 14,800 elsewhere.
        fs.currentRate = [] { return Year::kCurrentRate; };
        facts = std::make_shared<FinancialFactsService>(fs);
        shops = std::make_shared<ShopRepository>(t.machine.database, *local, *t.machine.sync, &t.machine.auth, t.env);
        // The clock is a member of the year, so the deleter does nothing: the default one would
        // try to free a part of the scenario. The pointer does not keep the clock alive, and the
        // year has to outlast its use.
        clock = std::shared_ptr<const Clock>(&year->clock, [](const Clock *) {});
        // The same clock through a non-const pointer, which the online sales report is given.
        // Setting the time through the year is seen by both.
        mutableClock = std::shared_ptr<Clock>(&year->clock, [](Clock *) {});
    }

    // Lets plain test code call the reports' coroutines: the task is driven with the year's fake
    // clock and its result comes back as an ordinary value.
    template<typename T>
    static T run(QCoro::Task<T> task) { return drive(std::move(task), year->clock); }
    static void run(QCoro::Task<void> task) { drive(std::move(task), year->clock); }

    // Reads the products from the till's local store at each call, so the reports that take a
    // product list work from the same records. The coroutine awaits nothing, and the list is taken
    // in one step.
    static std::function<QCoro::Task<QList<Product>>(QString)> productsRead()
    {
        LocalStorageService *local = year->till->machine.local.get();
        return [local](QString shop) -> QCoro::Task<QList<Product>> {
            co_return ProductLocalRecords(*local).getAllProducts(shop);
        };
    }

    // The first instant of an Iraq day. Iraq keeps UTC+3 all year, so 1 March starts at 21:00 UTC
    // on 28 February; bounds taken at UTC midnight would put a sale made at 01:00 in the shop on
    // the day before.
    static QDateTime from(QDate d) { return ShopDateUtils::startOfDayIraq(d); }
    // The last instant of the same Iraq day, so callers pass the period's last day itself and not
    // the day after it.
    static QDateTime to(QDate d) { return ShopDateUtils::endOfDayIraq(d); }

    // Runs a new controller for each period, so nothing carries over from the period read before.
    // Its sources are wired one by one to the till's repositories, while the income statement gets
    // its figures through IncomeStatementSources.
    static ProfitReportState profit(QDate first, QDate last)
    {
        ReturnTill &t = *year->till;
        ProfitReportController::Sources ps;
        // The service is copied into the capture, since a static member cannot be captured itself,
        // and the lambda then shares its ownership for as long as the controller holds it.
        ps.facts = [f = facts](QString shop, QDateTime start, QDateTime end) {
            return f->coreSalesFacts(std::move(shop), std::move(start), std::move(end));
        };
        ps.expenses = [e = year->expenses](QString shop, Timestamp start, Timestamp end) {
            return e->getExpensesByDateRange(std::move(shop), start, end);
        };
        ps.movements = [inventory = t.inventory](QString shop, QDateTime start, QDateTime end) {
            return inventory->getInventoryMovements(std::move(shop), std::move(start), std::move(end));
        };
        // The products' own costs value the lost stock, as the application reads them.
        ps.productCosts = [local = t.machine.local.get()](QString shop) {
            QHash<QString, double> costs;
            for (const Product &p : ProductLocalRecords(*local).getAllProducts(shop)) {
                // A product without an id has no key to be stored under and is left out; one
                // without a cost price is entered at 0.
                if (p.id)
                    costs.insert(*p.id, p.costPriceInPrimaryCurrency.value_or(0));
            }
            return costs;
        };
        ps.installmentPayments = [plans = t.plans](QString shop, Timestamp start, Timestamp end) {
            return plans->getPaymentsForDateRange(std::move(shop), start, end);
        };
        ProfitReportController controller(ps);
        run(controller.generateReport(kShop, from(first), to(last)));
        // A non-fatal check, as the function returns a value and GoogleTest's ASSERT macros work
        // only in functions returning void. After an error the state is still returned and its
        // figures are compared like any other.
        EXPECT_FALSE(controller.state().errorMessage);
        return controller.state();
    }

    // Turns the same Iraq bounds that profit() uses into Timestamps, so both reports cover exactly
    // the same instants.
    static IncomeStatementData incomeStatement(QDate first, QDate last)
    {
        ReturnTill &t = *year->till;
        IncomeStatementSources::Repositories r;
        r.shops = shops;
        r.facts = facts;
        r.expenses = year->expenses;
        r.inventory = t.inventory;
        r.local = t.machine.local.get();
        r.installmentPayments = installmentPaymentsOf(t.plans);
        const auto sources = std::make_shared<IncomeStatementSources>(r);
        IncomeStatementController::Services s;
        s.clock = clock;
        // The lambda shares ownership of the sources, which hold the repositories the computation
        // reads.
        s.compute = [sources](QString shop, Timestamp a, Timestamp b) { return sources->compute(shop, a, b); };
        IncomeStatementController controller(s);
        run(controller.generateIncomeStatement(kShop, Timestamp::fromDateTime(from(first)),
                                               Timestamp::fromDateTime(to(last))));
        EXPECT_FALSE(controller.state().errorMessage);
        // A missing statement becomes an empty one, so the comparisons go on and name the totals
        // that differ where an access to the missing value would stop the run.
        return controller.state().data.value_or(IncomeStatementData{});
    }

    // Takes one day, because this report has no longer span. A month is covered by calling it for
    // each of its days.
    static DailySalesSummary daily(QDate day)
    {
        ReturnTill &t = *year->till;
        DailySalesSummaryController controller(
            DailySalesSummaryController::Sources::of(facts, t.cash, *t.machine.local, t.plans, clock), kShop);
        run(controller.fetchSummaryForDate(day));
        // The failure prints the controller's own error, or nothing when it gave none, and an
        // empty summary is returned so that the caller can carry on.
        EXPECT_TRUE(controller.state().summary) << controller.state().errorMessage.value_or(QString()).toStdString();
        return controller.state().summary.value_or(DailySalesSummary{});
    }

    // Besides the shared facts this report is given the sales and the returns of the range
    // directly, so its totals do not all rest on the service the others use.
    static AdvancedSalesReportController::Sources advancedSources()
    {
        ReturnTill &t = *year->till;
        AdvancedSalesReportController::Sources s;
        s.facts = facts;
        s.salesForRange = [sales = t.sales](QString shop, QDateTime start, QDateTime end) {
            return sales->getSalesForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        s.returnsForRange = [returns = t.returns](QString shop, QDateTime start, QDateTime end) {
            return returns->getReturnsForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        s.products = productsRead();
        LocalStorageService *local = t.machine.local.get();
        s.clients = [local](QString shop) { return ClientLocalRecords(*local).getAllClients(shop); };
        s.installmentPayments = installmentPaymentsOf(t.plans);
        s.clock = clock;
        return s;
    }

    static TaxReportState tax(QDate first, QDate last)
    {
        TaxReportController::Sources s;
        s.facts = facts;
        s.products = productsRead();
        // The categories are written out here and not read from the store. The ids have to be
        // those the year's products carry; otherwise the tax report's category rows would stay at
        // 0, and the year's test expects them above it.
        s.categories = [](QString shop) {
            Category food;
            food.id = u"cat-food"_s;
            food.name = kFood;
            food.shopId = shop;
            Category home;
            home.id = u"cat-home"_s;
            home.name = kHome;
            home.shopId = shop;
            return QList<Category>{food, home};
        };
        s.installmentPayments = installmentPaymentsOf(year->till->plans);
        // No tax rate is set for the shop. read() takes sales, counts and payment kinds from this
        // report and compares no tax amount.
        s.taxRate = [](const QString &) { return std::optional<double>(); };
        s.clock = clock;
        TaxReportController controller(kShop, std::move(s));
        run(controller.loadDays(first, last));
        EXPECT_FALSE(controller.state().errorMessage);
        EXPECT_TRUE(controller.state().report);
        return controller.state();
    }

    // The discount analysis and the returns analysis are built from the same three sources, so
    // both see the same facts, products and clock.
    static SalesPeriodAnalysisSources periodAnalysisSources() { return {facts, productsRead(), clock}; }

    static CashierPerformanceState cashiers(QDate first, QDate last)
    {
        ReturnTill &t = *year->till;
        CashierPerformanceController::Sources s;
        s.facts = facts;
        s.sessions = [drawer = t.cash](QString shop, Timestamp start, Timestamp end) {
            return drawer->getSessionsForDateRange(std::move(shop), start, end);
        };
        LocalStorageService *local = t.machine.local.get();
        s.employees = [local](const QString &shop) { return EmployeeLocalRecords(*local).getAllEmployees(shop); };
        // Looks a sale up by its id with no regard to its date, so one sold before the period can
        // still be found, as when April takes back a sale of March.
        s.storedSale = [local](const QString &shop, const QString &saleId) {
            return SaleLocalRecords(*local).getSale(shop, saleId);
        };
        s.clock = clock;
        CashierPerformanceController controller(kShop, s);
        run(controller.loadReport(from(first), to(last)));
        EXPECT_TRUE(controller.state().report);
        return controller.state();
    }

    static VariantPerformanceState variants(QDate first, QDate last)
    {
        LocalStorageService *local = year->till->machine.local.get();
        VariantPerformanceController::Sources s;
        s.products = productsRead();
        s.period = [f = facts](QString shop, QDateTime start, QDateTime end) {
            return f->loadSalesPeriod(std::move(shop), std::move(start), std::move(end));
        };
        s.currentRate = [] { return Year::kCurrentRate; };
        // Takes the product first and the shop second, while the local store is asked with the
        // shop first. Both are QStrings, so the compiler would accept them the wrong way round.
        const auto stored = [local](const QString &productId, const QString &shop) {
            QList<ProductVariant> out;
            for (const QVariantMap &v : local->getProductVariants(shop, productId))
                out.append(ProductVariant::fromMap(v));
            return out;
        };
        // The immediate and the awaited read return the same stored variants, so it makes no
        // difference to the figures which of the two the controller uses.
        s.localVariants = [stored](QString productId, QString shop) { return stored(productId, shop); };
        s.variants = [stored](QString productId, QString shop) -> QCoro::Task<QList<ProductVariant>> {
            co_return stored(productId, shop);
        };
        s.clock = clock;
        VariantPerformanceController controller(kShop, s);
        run(controller.loadDays(first, last));
        return controller.state();
    }

    // The forecast's month cards with the clock in the month after `last` of three months.
    static QList<SalesForecastScreen::MonthlyData> forecastMonths(QDate now)
    {
        // Kept so that the time can be put back at the end; the other tests run on the same clock.
        const Timestamp before = year->clock.now();
        // Noon in Iraq is 09:00 UTC, so the date is the same on both calendars and the small
        // advances below cannot carry it into another day.
        year->clock.setNow(Year::iraq(now, 12));
        // Declared before the screen, which holds its address, and therefore destroyed after it.
        ManualShopSource shop(ShopState::of(ShopAccess{kShop, kShop, {}, u"IQD"_s}));
        SalesForecastScreen screen(
            SalesForecastScreen::Sources{[f = facts](QString s, QDateTime a, QDateTime b) {
                                             return f->loadSalesPeriod(std::move(s), std::move(a), std::move(b));
                                         },
                                         clock},
            &shop);
        screen.resize(800, 600);
        screen.show();
        // The screen starts its load from the event loop.
        for (int round = 0; round < 200; ++round) {
            QCoreApplication::processEvents();
            // Round 0 never ends the loop: before the first pass through the event loop the load
            // may not have begun, and a screen that has not started would be taken for one that
            // has finished.
            if (round > 0 && screen.content() != SalesForecastScreen::Content::loading)
                break;
            // Moves the fake time on for waits that depend on it. The limit of 200 rounds is 10
            // seconds of fake time, after which the check below reports a screen still loading
            // instead of hanging.
            year->clock.advance(std::chrono::milliseconds(50));
        }
        EXPECT_NE(screen.content(), SalesForecastScreen::Content::loading);
        // Taken as a copy, because the screen is destroyed when the function returns.
        const QList<SalesForecastScreen::MonthlyData> months = screen.months();
        year->clock.setNow(before);
        return months;
    }

    // Every report over the Iraq days `first` to `last`.
    static Reading read(const QString &name, QDate first, QDate last)
    {
        Reading r;
        r.period = name;
        r.first = first;
        r.last = last;
        // The daily summary and the advanced report's day bar exist for one day only, so their
        // figures join the comparison just for these periods.
        const bool oneDay = first == last;

        const ProfitReportState p = profit(first, last);
        const IncomeStatementData is = incomeStatement(first, last);
        // The raw period is loaded once and used for the payment methods and the product figures,
        // which are computed from it by static functions without a controller or a screen.
        const SalesPeriodData period = run(facts->loadSalesPeriod(kShop, from(first), to(last)));
        const CoreSalesFacts core = run(facts->coreSalesFacts(kShop, from(first), to(last)));
        // The reference for sales before refunds: till sales and online revenue together. With
        // 900,000 at the till, 100,000 online and 50,000 refunded, this is 1,000,000, the profit
        // report should show 950,000, and the refunds derived below come to 50,000.
        const double beforeRefunds = core.grossPosRevenue + core.onlineRevenue;

        // Kept until the end of the function, because its grouping is changed further down to read
        // the categories and then the day's bar.
        AdvancedSalesReportController advanced(kShop, advancedSources());
        run(advanced.setDateRange(first, last));
        EXPECT_FALSE(advanced.state().error) << name.toStdString();
        DiscountAnalysisController discounts(kShop, periodAnalysisSources());
        run(discounts.loadDays(first, last));
        ReturnsAnalysisController returns(kShop, periodAnalysisSources());
        run(returns.loadDays(first, last));
        const TaxReportState taxState = tax(first, last);
        // A report that did not load gives a summary of defaults, which then disagrees with the
        // others by name in any period that had sales.
        const TaxSummary taxes = taxState.report.value_or(TaxReportModel{}).summary;
        const PaymentMethodReportScreen::Figures methods =
            PaymentMethodReportScreen::figuresOf(period, Year::kCurrentRate);
        OnlineSalesReportController::Sources os;
        os.orders = [orders = year->orders](QString shop, Timestamp start, Timestamp end, ReadReport *report) {
            return orders->getOrdersByDateRange(std::move(shop), start, end, report);
        };
        os.products = productsRead();
        os.currentRate = [] { return Year::kCurrentRate; };
        os.clock = mutableClock;
        OnlineSalesReportController online(kShop, os);
        run(online.setDays(first, last));
        const CashierPerformanceState team = cashiers(first, last);
        const CashierPerformanceTotals teamTotals = team.report.value_or(CashierPerformanceReportModel{}).totals;
        const VariantPerformanceState variantState = variants(first, last);
        const QList<ProductStats> productStats = productStatsOf(ProductSalesFigures::of(period, Year::kCurrentRate));
        // This report shows a card for each product, so its totals are the sums of the cards.
        // Comparing them with the period's revenue and profit shows whether a sale, refund or cost
        // was left out of the split by product.
        double productRevenue = 0, productCost = 0;
        for (const ProductStats &s : productStats) {
            productRevenue += s.revenue;
            productCost += s.cost;
        }

        const DiscountSummary ds = discounts.state().report.value_or(DiscountAnalysisReportModel{}).summary;
        const ReturnsSummary rs = returns.state().report.value_or(ReturnsAnalysisReportModel{}).summary;

        // The plain fields come from the profit report, and the months are added up from them. A
        // fault in another report shows in the agreement check instead.
        r.count = p.numberOfSales;
        r.revenue = p.totalRevenueInPrimaryCurrency;
        r.cost = p.totalCogsInPrimaryCurrency;
        r.grossProfit = p.grossProfitInPrimaryCurrency;
        r.salesBeforeRefunds = beforeRefunds;
        r.refunds = beforeRefunds - p.totalRevenueInPrimaryCurrency;

        // Till sales and delivered online orders counted together. The names carry the Arabic
        // labels of the figures, so a failure points at the place in the report where the number
        // stands.
        const QString count = u"sales count"_s;
        r.add(count, u"profit عدد المبيعات"_s, p.numberOfSales);
        r.add(count, u"advanced عدد المبيعات"_s, advanced.totalTransactionCount());
        r.add(count, u"discount banner"_s, ds.totalSalesCount);
        r.add(count, u"tax عدد الفواتير"_s, taxes.invoiceCount);
        r.add(count, u"payment methods عدد الفواتير"_s, methods.invoiceCount);
        r.add(count, u"income statement"_s, is.transactionCount());

        // Sales with discounts already taken off and refunds not yet. Mixing in a figure after
        // refunds would fail in any period with a return.
        const QString gross = u"sales before refunds"_s;
        r.add(gross, u"advanced إجمالي المبيعات"_s, advanced.totalGrossInPrimaryCurrency());
        r.add(gross, u"discount المبيعات الصافية"_s, ds.netSales);
        r.add(gross, u"tax صافي المبيعات (بعد الخصم)"_s, taxes.netSales);
        r.add(gross, u"payment methods إجمالي الإيرادات"_s, methods.grandTotal);
        r.add(gross, u"sales facts"_s, beforeRefunds);

        const QString beforeDiscounts = u"sales before discounts"_s;
        r.add(beforeDiscounts, u"discount إجمالي المبيعات قبل"_s, ds.grossSales);
        r.add(beforeDiscounts, u"tax إجمالي المبيعات (قبل الخصم)"_s, taxes.grossSales);
        const QString discountTotal = u"discounts"_s;
        r.add(discountTotal, u"discount إجمالي الخصومات"_s, ds.totalDiscount);
        // The tax figure for discounts is worked out from its two sales totals: 1,000,000 before
        // and 940,000 after give 60,000, to match the discount analysis.
        r.add(discountTotal, u"tax gross less net"_s, taxes.grossSales - taxes.netSales);

        const QString refunds = u"refunds"_s;
        r.add(refunds, u"returns analysis إجمالي المرتجعات"_s, rs.totalRefundAmountInPrimaryCurrency);
        // The profit report's refunds are worked out as the drop from sales before refunds to its
        // revenue. A refund missing from that revenue, or taken off twice, then differs from the
        // returns analysis.
        r.add(refunds, u"profit sales before refunds less revenue"_s, beforeRefunds - p.totalRevenueInPrimaryCurrency);

        const QString revenue = u"revenue after refunds"_s;
        r.add(revenue, u"profit إجمالي الإيرادات"_s, p.totalRevenueInPrimaryCurrency);
        r.add(revenue, u"advanced صافي المبيعات"_s, advanced.totalNetInPrimaryCurrency());
        r.add(revenue, u"income statement total revenue"_s, is.totalRevenue());
        r.add(revenue, u"product profitability إجمالي الإيرادات"_s, productRevenue);

        // Online orders stay out of this total, since the cashiers' report covers the till; the
        // income statement's point-of-sale part is the figure that matches it.
        const QString posRevenue = u"point-of-sale revenue after refunds"_s;
        r.add(posRevenue, u"income statement netPosRevenue"_s, is.netPosRevenue);
        r.add(posRevenue, u"cashier team إجمالي المبيعات"_s, teamTotals.totalNetSales);

        const QString onlineRevenue = u"online revenue"_s;
        r.add(onlineRevenue, u"online إيرادات الطلبات المستلمة"_s, online.totalRevenue());
        r.add(onlineRevenue, u"income statement onlineRevenue"_s, is.onlineRevenue);
        const QString delivered = u"delivered orders"_s;
        r.add(delivered, u"online طلبات مستلمة"_s, online.deliveredOrders());
        r.add(delivered, u"income statement onlineOrderCount"_s, is.onlineOrderCount);

        const QString cost = u"cost of goods"_s;
        r.add(cost, u"profit"_s, p.totalCogsInPrimaryCurrency);
        r.add(cost, u"advanced التكلفة"_s, advanced.totalCogsInPrimaryCurrency());
        r.add(cost, u"income statement"_s, is.totalCogs());

        const QString profitTotal = u"gross profit"_s;
        r.add(profitTotal, u"profit"_s, p.grossProfitInPrimaryCurrency);
        r.add(profitTotal, u"advanced الربح"_s, advanced.totalProfitInPrimaryCurrency());
        r.add(profitTotal, u"income statement"_s, is.grossProfit());
        // Uses the sums of the product cards built above, so a cost booked to no product would
        // show here as a profit that is too high.
        r.add(profitTotal, u"product profitability إجمالي الأرباح"_s, productRevenue - productCost);

        const QString posProfit = u"point-of-sale gross profit"_s;
        r.add(posProfit, u"cashier team صافي الربح"_s, teamTotals.totalGrossProfit);
        // The income statement's till profit is its till revenue after refunds less the till's
        // cost of goods, leaving out the online part of both.
        r.add(posProfit, u"income statement netPosRevenue less posCogs"_s, is.netPosRevenue - is.posCogs);

        const PaymentSplit split = advanced.periodPaymentSplit();
        double methodsCash = 0, methodsCredit = 0, methodsOther = 0;
        // Sorts the payment methods into the three kinds the tax report shows. Whatever is neither
        // cash nor credit falls into the last, so a label added later still counts and the three
        // add up to the whole.
        for (const auto &[label, stats] : methods.stats) {
            if (label == PaymentMethodReportScreen::kCash)
                methodsCash += stats.total;
            else if (label == PaymentMethodReportScreen::kCredit)
                methodsCredit += stats.total;
            else
                methodsOther += stats.total;
        }
        r.add(u"cash"_s, u"tax"_s, taxes.cashSales);
        r.add(u"cash"_s, u"advanced split"_s, split.cash());
        r.add(u"cash"_s, u"payment methods نقد"_s, methodsCash);
        r.add(u"credit"_s, u"tax"_s, taxes.creditSales);
        r.add(u"credit"_s, u"advanced split"_s, split.credit());
        r.add(u"credit"_s, u"payment methods آجل"_s, methodsCredit);
        r.add(u"card and the other kinds"_s, u"tax"_s, taxes.cardSales);
        // What was paid includes the cash, so taking the cash off leaves card, transfer and the
        // rest: 700 paid with 500 in cash gives 200. The credit part is compared on its own above.
        r.add(u"card and the other kinds"_s, u"advanced split"_s, split.paid() - split.cash());
        r.add(u"card and the other kinds"_s, u"payment methods"_s, methodsOther);
        // The card and the transfer parts on their own, where a report shows them apart.
        double methodsCard = 0, methodsTransfer = 0;
        // A second pass by exact label, because the sum above would still agree if a card payment
        // were filed as a transfer.
        for (const auto &[label, stats] : methods.stats) {
            methodsCard += label == PaymentMethodReportScreen::kCard ? stats.total : 0;
            methodsTransfer += label == PaymentMethodReportScreen::kElectronic ? stats.total : 0;
        }
        r.add(u"card"_s, u"advanced split"_s, split.card());
        r.add(u"card"_s, u"payment methods بطاقة"_s, methodsCard);
        r.add(u"transfer"_s, u"advanced split"_s, split.transfer());
        r.add(u"transfer"_s, u"payment methods إلكتروني"_s, methodsTransfer);

        r.add(u"operating expenses"_s, u"profit"_s, p.totalExpensesInPrimaryCurrency);
        r.add(u"operating expenses"_s, u"income statement"_s, is.operatingExpenses);
        r.add(u"stock losses"_s, u"profit"_s, p.totalDamageCostInPrimaryCurrency);
        r.add(u"stock losses"_s, u"income statement"_s, is.inventoryLosses);
        r.add(u"net profit"_s, u"profit"_s, p.netProfitInPrimaryCurrency);
        r.add(u"net profit"_s, u"income statement"_s, is.netProfit());
        // Collected installments have a total of their own and are not added to revenue or to the
        // payment kinds; four reports show them for any period, and the daily summary joins for a
        // single day.
        const QString installments = u"installment collections"_s;
        r.add(installments, u"profit"_s, p.totalInstallmentPaymentsInPrimaryCurrency);
        r.add(installments, u"income statement"_s, is.installmentCollections);
        r.add(installments, u"advanced"_s, advanced.state().totalInstallmentPaymentsInPrimaryCurrency);
        r.add(installments, u"tax"_s, taxState.totalInstallmentPaymentsInPrimaryCurrency);

        // A category's sales: the tax report's row and the advanced report's group.
        advanced.setGroupBy(GroupByOption::category);
        // Read right after the grouping is chosen, because groupTotals() follows the current one
        // and the single-day part below switches the same controller to days.
        const QList<SaleGroupTotal> groups = advanced.groupTotals();
        for (const QString &category : {kFood, kHome}) {
            // A category with no row or group in the period stays at 0 on that side, so a category
            // that sold nothing agrees as 0 with 0, while one missing from a single report does
            // not.
            double taxRow = 0, group = 0;
            for (const TaxByCategory &row : taxState.report.value_or(TaxReportModel{}).categories)
                taxRow += row.categoryName == category ? row.sales : 0;
            for (const SaleGroupTotal &g : groups)
                group += g.key == category ? g.amount : 0;
            r.add(u"category "_s + category, u"tax category row"_s, taxRow);
            r.add(u"category "_s + category, u"advanced category group"_s, group);
        }

        // A product's figures: product profitability against variant performance (the shirt has
        // variants), and every product against the one split of the period's figures.
        const ProductSalesFigures figures = ProductSalesFigures::of(period, Year::kCurrentRate);
        for (const ProductStats &s : productStats) {
            // Looked up by product id in a split computed anew from the same period, which checks
            // that the cards carry its figures over unchanged.
            const SoldFigures f = figures.product(s.productId);
            r.add(u"product "_s + s.productId + u" revenue"_s, u"product profitability"_s, s.revenue);
            r.add(u"product "_s + s.productId + u" revenue"_s, u"the period's product figures"_s, f.revenue);
            r.add(u"product "_s + s.productId + u" quantity"_s, u"product profitability"_s, s.qty);
            r.add(u"product "_s + s.productId + u" quantity"_s, u"the period's product figures"_s, f.quantity);
        }
        for (const ProductVariantPerformance &v : variantState.report.value_or(VariantPerformanceReportModel{}).products) {
            ProductStats mine;
            bool listed = false;
            for (const ProductStats &s : productStats) {
                if (s.productId == v.productId) {
                    mine = s;
                    listed = true;
                }
            }
            // A product that did not sell in the period has no card: its figures are nothing.
            if (!listed) {
                // The loop above made no entry for this product, so the zeros added here are the
                // reference. Without them variant performance would stand alone under these totals
                // and fail as shown by one report only.
                r.add(u"product "_s + v.productId + u" revenue"_s, u"product profitability"_s, 0);
                r.add(u"product "_s + v.productId + u" quantity"_s, u"product profitability"_s, 0);
            }
            r.add(u"product "_s + v.productId + u" revenue"_s, u"variant performance"_s, v.revenue);
            // Needs no case for an unlisted product: its figures are then a default ProductStats,
            // which stands for no sales.
            r.add(u"product "_s + v.productId + u" profit"_s, u"product profitability"_s, mine.profit());
            r.add(u"product "_s + v.productId + u" profit"_s, u"variant performance"_s, v.profit);
            r.add(u"product "_s + v.productId + u" quantity"_s, u"variant performance"_s, v.totalSold);
        }

        if (oneDay) {
            const DailySalesSummary d = daily(first);
            r.add(count, u"daily عدد العمليات"_s, d.transactionCount);
            r.add(gross, u"daily المبيعات"_s, d.totalSalesInPrimaryCurrency);
            r.add(refunds, u"daily المبالغ المستردة"_s, d.totalRefundsInPrimaryCurrency);
            r.add(cost, u"daily التكلفة"_s, d.totalCostInPrimaryCurrency);
            r.add(profitTotal, u"daily الربح"_s, d.grossProfitInPrimaryCurrency);
            r.add(installments, u"daily"_s, d.totalInstallmentPaymentsInPrimaryCurrency);
            double dailyCash = 0, dailyCredit = 0, dailyOther = 0;
            for (const PaymentMethodSummary &b : d.paymentMethods) {
                // The summary lists installment collections among its payment methods under this
                // prefix. They match neither the cash nor the credit name, so without the skip
                // they would land in the last kind and lift it above what the sales themselves
                // brought in.
                if (b.method.startsWith(u"installment_"_s))
                    continue;
                if (b.method == u"cash"_s)
                    dailyCash += b.totalAmountInPrimaryCurrency;
                else if (b.method == u"credit"_s)
                    dailyCredit += b.totalAmountInPrimaryCurrency;
                else
                    dailyOther += b.totalAmountInPrimaryCurrency;
            }
            r.add(u"cash"_s, u"daily tiles"_s, dailyCash);
            r.add(u"credit"_s, u"daily tiles"_s, dailyCredit);
            r.add(u"card and the other kinds"_s, u"daily tiles"_s, dailyOther);
            // A day without a card payment has no such entry and counts as 0.
            r.add(u"card"_s, u"daily tile card"_s, d.paymentMethod(u"card"_s).value_or(PaymentMethodSummary{}).totalAmountInPrimaryCurrency);
            // The daily summary files under "online" what the advanced split calls transfer and
            // the payment methods report calls electronic.
            r.add(u"transfer"_s, u"daily tile online"_s,
                  d.paymentMethod(u"online"_s).value_or(PaymentMethodSummary{}).totalAmountInPrimaryCurrency);
            // The day's bar of the advanced report.
            advanced.setGroupBy(GroupByOption::day);
            // Picks the bar whose key is the day written as year-month-day, such as 2025-04-07. If
            // there is none the bar stays empty, and a day that had sales then fails the
            // comparisons below.
            TimeGroupFigures bar;
            for (const TimeGroupFigures &g : advanced.timeGroupFigures())
                bar = g.key == first.toString(u"yyyy-MM-dd"_s) ? g : bar;
            r.add(u"the day's revenue"_s, u"advanced bar"_s, bar.revenue);
            r.add(u"the day's revenue"_s, u"profit"_s, p.totalRevenueInPrimaryCurrency);
            // The bar's revenue is after refunds while the summary shows sales and refunds apart,
            // so the refunds are taken off first: 300,000 less 20,000 is compared as 280,000.
            r.add(u"the day's revenue"_s, u"daily"_s, d.totalSalesInPrimaryCurrency - d.totalRefundsInPrimaryCurrency);
            r.add(u"the day's cost"_s, u"advanced bar"_s, bar.cost);
            r.add(u"the day's cost"_s, u"profit"_s, p.totalCogsInPrimaryCurrency);
            r.add(u"the day's cost"_s, u"daily"_s, d.totalCostInPrimaryCurrency);
            r.add(u"the day's profit"_s, u"advanced bar"_s, bar.revenue - bar.cost);
            r.add(u"the day's profit"_s, u"profit"_s, p.grossProfitInPrimaryCurrency);
            r.add(u"the day's profit"_s, u"daily"_s, d.grossProfitInPrimaryCurrency);
        }
        return r;
    }

    // Replaced at each wire(), so code that keeps it in a lambda holds the service of that moment.
    static inline std::shared_ptr<FinancialFactsService> facts;
    static inline std::shared_ptr<ShopRepository> shops;
    static inline std::shared_ptr<const Clock> clock;
    static inline std::shared_ptr<Clock> mutableClock;
    // The month a later month took some of its sales back from, read just before that return.
    static inline std::optional<Reading> monthBeforeItsReturn;
};

// Checks the recording before the figures are believed: reports over a year with no voids, returns
// or dollar orders could agree with each other without proving anything about those cases.
TEST_F(ReportsConsistencyTest, TheYearWasRecordedAsPlanned)
{
    const Year::Counts &c = year->counts();
    EXPECT_GE(c.sales, 1'450);
    EXPECT_LE(c.sales, 1'550);
    EXPECT_EQ(c.voided, 30);
    EXPECT_EQ(c.returns, 120);
    EXPECT_GE(c.returnsInLaterMonth, 30);
    EXPECT_GT(c.returnsAgainstDebt, 0);
    EXPECT_EQ(c.orders, 200);
    // Delivered, cancelled and pending orders, 150, 30 and 20, add up to the 200 recorded.
    EXPECT_EQ(c.deliveredOrders, 150);
    EXPECT_EQ(c.cancelledOrders, 30);
    EXPECT_EQ(c.pendingOrders, 20);
    EXPECT_EQ(c.dollarOrders, 20);
    EXPECT_EQ(c.expenses, 300);
    EXPECT_EQ(c.supplierPayments, 10);
    EXPECT_EQ(c.stockOuts, 20);
    EXPECT_EQ(c.countShortages, 1);
    int shortages = 0;
    // Reads the stored movements and not the scenario's counter, so it shows that the missing
    // three pieces were booked as a recount of -3, exactly once.
    for (const InventoryMovement &m : InventoryLocalRecords(*year->till->machine.local).getAllInventoryMovements(kShop))
        shortages += m.type == InventoryMovementType::recount && m.quantityChange == -3 ? 1 : 0;
    EXPECT_EQ(shortages, 1) << "the count's shortage is booked as a recount";
    EXPECT_EQ(c.installmentPayments, 40);
    // A third of the sales carry a discount, with a margin of 2 for how the last ones fall: 1,500
    // sales give 500, so 498 to 502 pass.
    EXPECT_NEAR(c.discounted, c.sales / 3.0, 2);
    EXPECT_GT(c.splitSales, 0);
    EXPECT_GT(c.dollarSales, 0);
    EXPECT_GT(c.variantSales, 0);
    EXPECT_GT(c.bundleSales, 0);
    // A QDate that was never set is invalid. The later tests read these days, and an invalid one
    // would give them no real period.
    EXPECT_TRUE(year->dayWithEarlierMonthsReturn().isValid());
    EXPECT_TRUE(year->dayWithVoid().isValid());
    EXPECT_TRUE(year->dayWithDollarOrder().isValid());
}

TEST_F(ReportsConsistencyTest, EveryReportShowsTheSameTotalsForTheYearEachMonthAndThreeDays)
{
    const Reading whole = read(u"the year 2025"_s, Year::yearStart(), Year::yearEnd());
    expectAgreement(whole);
    // About 1,500 sales less 30 voids plus 150 delivered orders, with 10 to spare: the count must
    // be above 1,610, which shows that the orders are counted along with the till's sales.
    EXPECT_GT(whole.count, 1'500 - 30 + 150 - 10);
    // Every kind of figure the year recorded is there to compare, not a row of zeros.
    for (const QString &total : QStringList{u"card"_s, u"transfer"_s, u"discounts"_s, u"refunds"_s, u"online revenue"_s, u"cash"_s, u"credit"_s,
                                 u"card and the other kinds"_s, u"operating expenses"_s, u"stock losses"_s,
                                 u"installment collections"_s, u"category "_s + kFood, u"category "_s + kHome,
                                 u"product SHIRT revenue"_s, u"product BUNDLE revenue"_s}) {
        // Fatal, because the next line takes the first entry of the list and a missing total has
        // none.
        ASSERT_TRUE(whole.totals.contains(total)) << total.toStdString();
        EXPECT_GT(whole.totals.value(total).first().value, 0) << total.toStdString();
    }

    // Only its number fields are used, as running sums over the months.
    Reading sum;
    for (int month = 1; month <= 12; ++month) {
        const QDate first(Year::kYear, month, 1);
        // The month's end is found from the next month's first day, so lengths need no table: 1
        // February 2025 leads to 1 March and back to 28 February.
        const Reading m = read(u"month "_s + first.toString(u"yyyy-MM"_s), first, first.addMonths(1).addDays(-1));
        expectAgreement(m);
        // The sums catch what agreement inside one month cannot: a sale or refund near midnight on
        // the last day that is counted in two months or in neither would make every report wrong
        // alike, yet the twelve months would no longer add up to the year.
        sum.revenue += m.revenue;
        sum.refunds += m.refunds;
        sum.cost += m.cost;
        sum.grossProfit += m.grossProfit;
        sum.count += m.count;
    }
    EXPECT_NEAR(sum.revenue, whole.revenue, kTolerance) << "the months' revenue against the year's";
    EXPECT_NEAR(sum.refunds, whole.refunds, kTolerance) << "the months' refunds against the year's";
    EXPECT_NEAR(sum.cost, whole.cost, kTolerance) << "the months' cost of goods against the year's";
    EXPECT_NEAR(sum.grossProfit, whole.grossProfit, kTolerance) << "the months' gross profit against the year's";
    EXPECT_EQ(sum.count, whole.count) << "the months' sales counts against the year's";

    for (const QDate day : {year->dayWithEarlierMonthsReturn(), year->dayWithVoid(), year->dayWithDollarOrder()}) {
        const Reading d = read(u"day "_s + day.toString(u"yyyy-MM-dd"_s), day, day);
        expectAgreement(d);
    }
}

TEST_F(ReportsConsistencyTest, TheDailySummariesOfAMonthAddUpToItsProfitReport)
{
    // The month of a return of an earlier month's sale; a summary a day, so one month keeps it quick.
    const QDate first(Year::kYear, year->dayWithEarlierMonthsReturn().month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    const QString month = first.toString(u"yyyy-MM"_s);
    const Reading whole = read(u"month "_s + month, first, last);
    // The count is a double like the others, but whole numbers of this size are exact in a double,
    // so it can be compared for equality below.
    double count = 0, sales = 0, refunds = 0, cost = 0, profit = 0;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const DailySalesSummary d = daily(day);
        count += d.transactionCount;
        sales += d.totalSalesInPrimaryCurrency;
        refunds += d.totalRefundsInPrimaryCurrency;
        cost += d.totalCostInPrimaryCurrency;
        profit += d.grossProfitInPrimaryCurrency;
    }
    // Makes sure the month has refunds at all, as the comparison of refunds below would otherwise
    // hold with 0 on both sides.
    EXPECT_GT(refunds, 0) << month.toStdString();
    const std::string in = " of " + month.toStdString();
    EXPECT_EQ(count, whole.count) << "the daily summaries' عدد العمليات against profit عدد المبيعات" << in;
    // The summaries' sales are before refunds, so they are held against that figure and not
    // against the profit report's revenue.
    EXPECT_NEAR(sales, whole.salesBeforeRefunds, kTolerance) << "the daily summaries' المبيعات against the sales" << in;
    EXPECT_NEAR(refunds, whole.refunds, kTolerance) << "the daily summaries' المبالغ المستردة against the refunds" << in;
    EXPECT_NEAR(cost, whole.cost, kTolerance) << "the daily summaries' التكلفة against profit" << in;
    EXPECT_NEAR(profit, whole.grossProfit, kTolerance) << "the daily summaries' الربح against profit" << in;
}

TEST_F(ReportsConsistencyTest, AMonthReadsTheSameAfterALaterMonthTakesSomeOfItsSalesBack)
{
    // Set by the callback during recording. Without it there is no earlier reading to compare
    // with, so the test stops here.
    ASSERT_TRUE(monthBeforeItsReturn);
    const Reading &before = *monthBeforeItsReturn;
    // A later month did take back sales of this month.
    const QList<ReturnTransaction> all =
        run(year->till->returns->getReturnsForDateRange(kShop, from(Year::yearStart()), to(Year::yearEnd())));
    int takenBackLater = 0;
    for (const ReturnTransaction &r : all) {
        // The return points to its sale by id, so the sale is fetched to learn the month it was
        // sold in.
        const std::optional<Sale> sold = SaleLocalRecords(*year->till->machine.local).getSale(kShop, r.originalSaleId);
        const QDate returned = ShopDateUtils::iraqDate(r.createdAt.toDateTime());
        // For a reading of March, a sale of 20 March returned on 4 April counts: it was sold in
        // month 3 and came back after 31 March. The same sale returned on 28 March does not, since
        // that refund belongs to the month itself.
        if (sold && ShopDateUtils::iraqDate(sold->createdAt.toDateTime()).month() == before.first.month()
            && returned > before.last)
            ++takenBackLater;
    }
    EXPECT_GT(takenBackLater, 0) << "no later return of a sale of " << before.first.toString(u"yyyy-MM"_s).toStdString();
    // The same days read again with the whole year recorded. The later refunds belong to the month
    // in which they were made, so nothing in this month may move.
    const Reading after = read(u"month "_s + before.first.toString(u"yyyy-MM"_s) + u" after a later return"_s, before.first,
                               before.last);
    expectAgreement(after);
    EXPECT_GT(before.count, 0);
    for (auto it = before.totals.cbegin(); it != before.totals.cend(); ++it) {
        const QList<Shown> later = after.totals.value(it.key());
        // A total that is gone from the second reading gives an empty list and stops the test here
        // with its name, before the entries are paired by position.
        ASSERT_EQ(later.size(), it->size()) << it.key().toStdString();
        // Each report is held against its own earlier figure. read() adds the reports in a fixed
        // order, so equal positions mean the same report.
        for (qsizetype i = 0; i < later.size(); ++i) {
            EXPECT_NEAR(later[i].value, (*it)[i].value, kTolerance)
                << after.period.toStdString() << ": " << it.key().toStdString() << ": " << later[i].report.toStdString()
                << " shows " << QString::number(later[i].value, 'f', 2).toStdString()
                << " after the later return where it showed " << QString::number((*it)[i].value, 'f', 2).toStdString()
                << " before it";
        }
    }
}

TEST_F(ReportsConsistencyTest, EachMonthCardOfTheForecastIsThatMonthsSalesBeforeRefunds)
{
    // Each date shows the three months before its own, so 15 April gives January to March and 10
    // January 2026 gives October to December. Together the four dates cover each month of 2025
    // once.
    for (const QDate now : {QDate(2025, 4, 15), QDate(2025, 7, 15), QDate(2025, 10, 15), QDate(2026, 1, 10)}) {
        const QList<SalesForecastScreen::MonthlyData> months = forecastMonths(now);
        ASSERT_EQ(months.size(), 3);
        for (const SalesForecastScreen::MonthlyData &m : months) {
            const QDate first(m.year, m.month, 1);
            const CoreSalesFacts f =
                run(facts->coreSalesFacts(kShop, from(first), to(first.addMonths(1).addDays(-1))));
            // A card shows sales before refunds, so the facts' gross till sales are taken, with
            // online revenue added.
            const double beforeRefunds = f.grossPosRevenue + f.onlineRevenue;
            EXPECT_NEAR(m.revenue, beforeRefunds, kTolerance)
                << "forecast month card " << first.toString(u"yyyy-MM"_s).toStdString() << " shows " << m.revenue
                << " where the sales facts show " << beforeRefunds;
            // The card's count takes in till sales and delivered orders, the same two parts its
            // revenue is made of.
            EXPECT_EQ(m.salesCount, f.posSaleCount + f.deliveredOnlineOrderCount) << first.toString(u"yyyy-MM"_s).toStdString();
        }
    }
}

TEST_F(ReportsConsistencyTest, AVoidedSaleIsInNoFigureOfItsDay)
{
    // The hash maps a sale's id to its Iraq day, so each voided sale is looked for in the figures
    // of the day it was made.
    for (auto it = year->voidedSales().cbegin(); it != year->voidedSales().cend(); ++it) {
        const SalesPeriodData day = run(facts->loadSalesPeriod(kShop, from(*it), to(*it)));
        for (const Sale &s : day.sales)
            EXPECT_NE(s.id, it.key()) << "voided sale " << it.key().toStdString() << " is in its day's figures";
    }
    // The day of a void reads alike in every report, the voided sale left out of all of them.
    const QDate day = year->dayWithVoid();
    const Reading r = read(u"day of a void "_s + day.toString(u"yyyy-MM-dd"_s), day, day);
    expectAgreement(r);
    // The day's completions less its voids, with its delivered orders: what every report counts.
    int voidedThatDay = 0;
    // Several sales may have been voided on the chosen day, so they are counted and not taken to
    // be one.
    for (const QDate &d : year->voidedSales())
        voidedThatDay += d == day ? 1 : 0;
    EXPECT_GT(voidedThatDay, 0);
    // The scenario counts completions with voided sales included, so these come off: 5 completions
    // with 1 voided and 2 orders delivered must read as 6. The expected number comes from the
    // recording and not from a report, so it fails even if the reports agree on a wrong count.
    EXPECT_EQ(r.count, year->completedOn(day) - voidedThatDay + year->deliveredOn(day))
        << "the day of a void counts " << r.count << " sales";
}

} // namespace
} // namespace norvale::test
