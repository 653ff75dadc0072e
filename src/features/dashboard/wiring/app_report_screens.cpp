/*
 * Builds the table that maps report keys to functions creating the matching screen, and the hub
 * page that shows them. appReportsHub fills the table for one AppAccess and gives it to the hub
 * together with the narrower ReportAccess. No report screen is constructed while the table is
 * filled; that happens when an entry is called with a parent. The accounting pages are free
 * functions, so the table and callers elsewhere open them through the same code. The factories
 * refer to the container without owning it, so it must outlive the table and the screens made from
 * it.
 */
#include "features/dashboard/wiring/app_report_screens.h"

#include "features/reports/presentation/cash_drawer_report/cash_drawer_report_screen.h"
#include "features/reports/presentation/cashier_performance/cashier_performance_screen.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/daily_sales_summary/daily_sales_summary_screen.h"
#include "features/reports/presentation/expense_breakdown/expense_breakdown_screen.h"
#include "features/reports/presentation/customer_report/customer_report_screen.h"
#include "features/reports/presentation/customer_rfm/customer_rfm_screen.h"
#include "features/reports/presentation/expiry_report_screen.h"
#include "features/reports/presentation/cash_flow/cash_flow_screen.h"
#include "features/reports/presentation/general_ledger/general_ledger_screen.h"
#include "features/reports/presentation/loyalty_report/loyalty_report_screen.h"
#include "features/reports/presentation/inventory_shrinkage/inventory_shrinkage_screen.h"
#include "features/reports/presentation/inventory_turnover/inventory_turnover_screen.h"
#include "features/reports/presentation/inventory_valuation/inventory_valuation_screen.h"
#include "features/reports/presentation/balance_sheet/balance_sheet_screen.h"
#include "features/reports/presentation/income_statement/income_statement_screen.h"
#include "features/reports/presentation/product_profitability/product_profitability_screen.h"
#include "features/reports/presentation/profit_report/profit_report_screen.h"
#include "features/reports/presentation/serial_tracking/serial_tracking_screen.h"
#include "features/reports/presentation/aged_report/aged_report_screen.h"
#include "features/reports/presentation/supplier_debt_aging/supplier_debt_aging_screen.h"
#include "features/reports/presentation/supplier_report/supplier_report_screen.h"
#include "features/reports/presentation/returns_analysis/returns_analysis_screen.h"
#include "features/reports/presentation/discount_analysis/discount_analysis_screen.h"
#include "features/reports/presentation/advanced_sales_report/advanced_sales_report_screen.h"
#include "features/reports/presentation/online_sales_report/online_sales_report_screen.h"
#include "features/reports/presentation/payment_method_report/payment_method_report_screen.h"
#include "features/reports/presentation/sales_forecast/sales_forecast_screen.h"
#include "features/reports/presentation/stock_movement_screen.h"
#include "features/reports/presentation/tax_report/tax_report_screen.h"
#include "features/reports/presentation/trial_balance/trial_balance_screen.h"
#include "features/reports/presentation/variant_performance/variant_performance_screen.h"
#include "features/reports/presentation/warranty_expiry_report_screen.h"

using namespace Qt::StringLiterals;

namespace norvale {

// The table entry and the trial balance's link both come through here, so a change to how the
// ledger is built reaches both.
QWidget *generalLedgerPage(ProviderContainer &container, const AppAccess &access, QWidget *parent)
{
    return new GeneralLedgerScreen(container, access, parent);
}

QWidget *trialBalancePage(ProviderContainer &container, const AppAccess &access, QWidget *parent)
{
    // The link callback runs long after this function has returned, so it holds its own copy of
    // access; a captured reference could point at an object already gone. The container is held by
    // reference and has to outlive the screen. A ledger opened through the link gets the same
    // access as the trial balance it was opened from.
    return new TrialBalanceScreen(
        container, access,
        [&container, access](QWidget *p) -> QWidget * { return generalLedgerPage(container, access, p); }, parent);
}

QWidget *incomeStatementPage(ProviderContainer &container, const AppAccess &access, QWidget *parent)
{
    return new IncomeStatementScreen(container, access, parent);
}

QWidget *cashFlowPage(ProviderContainer &container, const AppAccess &access, QWidget *parent)
{
    return new CashFlowScreen(container, access, parent);
}

QWidget *balanceSheetPage(ProviderContainer &container, const AppAccess &access, QWidget *parent)
{
    return new BalanceSheetScreen(container, access, parent);
}

// The result is a snapshot for one access: the entries that need it carry copies, so after a
// change of shop or employee the table has to be built again. The keys are plain strings that must
// equal the hub's exactly. A repeated key would replace the earlier factory without any error, and
// the order of the inserts means nothing, since QHash keeps none.
ReportScreens appReportScreens(ProviderContainer &container, const AppAccess &access)
{
    ReportScreens screens;
    // This has to be a reference: a plain QHash here would be a separate copy, and the function
    // would return an empty table.
    QHash<QString, ReportScreenFactory> &s = screens.byKey;
    // This screen takes the container alone, so the factory captures no access, and the shop in
    // the access given here does not reach it.
    s.insert(u"stock_movement"_s, [&container](QWidget *parent) -> QWidget * {
        return new StockMovementScreen(container, parent);
    });
    s.insert(u"expiry_alerts"_s, [&container](QWidget *parent) -> QWidget * {
        return new ExpiryReportScreen(container, parent);
    });
    // Access is captured by value because the caller's object is only borrowed for this call,
    // while the factory may run at any later time.
    s.insert(u"general_ledger"_s, [&container, access](QWidget *parent) -> QWidget * {
        return generalLedgerPage(container, access, parent);
    });
    s.insert(u"trial_balance"_s, [&container, access](QWidget *parent) -> QWidget * {
        return trialBalancePage(container, access, parent);
    });
    // Only the shop is passed on. It is read from the factory's own copy when the screen is
    // opened, so two openings from one table get the same shop.
    s.insert(u"daily_sales"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new DailySalesSummaryScreen(container, access.shop, parent);
    });
    s.insert(u"profit_report"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new ProfitReportScreen(container, access.shop, parent);
    });
    s.insert(u"serial_tracking"_s, [&container](QWidget *parent) -> QWidget * {
        return new SerialTrackingScreen(container, parent);
    });
    s.insert(u"warranty_expiry"_s, [&container](QWidget *parent) -> QWidget * {
        return new WarrantyExpiryReportScreen(container, parent);
    });
    s.insert(u"inventory_valuation"_s, [&container](QWidget *parent) -> QWidget * {
        return new InventoryValuationScreen(container, parent);
    });
    s.insert(u"inventory_turnover"_s, [&container](QWidget *parent) -> QWidget * {
        return new InventoryTurnoverScreen(container, parent);
    });
    s.insert(u"inventory_shrinkage"_s, [&container](QWidget *parent) -> QWidget * {
        return new InventoryShrinkageScreen(container, parent);
    });
    // The statement goes through its page function instead of naming the screen class, so its
    // construction stays in one place for every way of opening it.
    s.insert(u"income_statement"_s, [&container, access](QWidget *parent) -> QWidget * {
        return incomeStatementPage(container, access, parent);
    });
    s.insert(u"cash_flow"_s, [&container, access](QWidget *parent) -> QWidget * {
        return cashFlowPage(container, access, parent);
    });
    s.insert(u"balance_sheet"_s, [&container, access](QWidget *parent) -> QWidget * {
        return balanceSheetPage(container, access, parent);
    });
    s.insert(u"cash_drawer_report"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new CashDrawerReportScreen(container, access.shop, parent);
    });
    s.insert(u"expense_breakdown"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new ExpenseBreakdownScreen(container, access.shop, parent);
    });
    s.insert(u"loyalty_report"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new LoyaltyReportScreen(container, access.shop, parent);
    });
    s.insert(u"customer_report"_s, [&container](QWidget *parent) -> QWidget * {
        return new CustomerReportScreen(container, parent);
    });
    s.insert(u"supplier_report"_s, [&container](QWidget *parent) -> QWidget * {
        return new SupplierReportScreen(container, parent);
    });
    s.insert(u"customer_rfm"_s, [&container](QWidget *parent) -> QWidget * {
        return new CustomerRfmScreen(container, parent);
    });
    s.insert(u"supplier_debt_aging"_s, [&container](QWidget *parent) -> QWidget * {
        return new SupplierDebtAgingScreen(container, parent);
    });
    s.insert(u"aged_report"_s, [&container](QWidget *parent) -> QWidget * {
        return new AgedReportScreen(container, parent);
    });
    // The screen receives the whole access here, not just the shop as the daily sales screen does,
    // so the two kinds of entry cannot be swapped by copying a line.
    s.insert(u"returns_analysis"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new ReturnsAnalysisScreen(container, access, parent);
    });
    s.insert(u"discount_analysis"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new DiscountAnalysisScreen(container, access, parent);
    });
    s.insert(u"advanced_sales"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new AdvancedSalesReportScreen(container, access, parent);
    });
    s.insert(u"online_sales"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new OnlineSalesReportScreen(container, access, parent);
    });
    s.insert(u"tax_report"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new TaxReportScreen(container, access, parent);
    });
    s.insert(u"cashier_performance"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new CashierPerformanceScreen(container, access.shop, parent);
    });
    s.insert(u"variant_performance"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new VariantPerformanceScreen(container, access.shop, parent);
    });
    s.insert(u"product_profitability"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new ProductProfitabilityScreen(container, access.shop, parent);
    });
    s.insert(u"payment_methods"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new PaymentMethodReportScreen(container, access.shop, parent);
    });
    s.insert(u"sales_forecast"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new SalesForecastScreen(container, access.shop, parent);
    });
    return screens;
}

// The fields are filled by position, so the order shop, employee, account must follow the member
// order of ReportAccess; reordering that struct means changing this line too.
ReportAccess reportAccessOf(const AppAccess &access) { return {access.shop, access.employee, access.account}; }

QWidget *appReportsHub(ProviderContainer &container, const AppAccess &access, std::function<void()> goHome,
                       QWidget *parent)
{
    // The hub itself gets the reduced access, while the factories keep the full one, because
    // several report screens take an AppAccess.
    auto *hub = new ComprehensiveReportsScreen(reportAccessOf(access), appReportScreens(container, access), parent);
    // The hub is also the context object of the connection, so Qt drops the handler when the hub
    // is destroyed. The handler owns a copy of goHome, and whatever that function refers to must
    // live as long as the hub does.
    QObject::connect(hub, &ComprehensiveReportsScreen::backRequested, hub, [goHome] {
        // An empty goHome is allowed, and the back request then does nothing here; calling an
        // empty std::function would throw std::bad_function_call.
        if (goHome)
            goHome();
    });
    return hub;
}

} // namespace norvale
