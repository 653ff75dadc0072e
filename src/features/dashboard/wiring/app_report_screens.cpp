#include "features/dashboard/wiring/app_report_screens.h"

#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/expiry_report_screen.h"
#include "features/reports/presentation/general_ledger/general_ledger_screen.h"
#include "features/reports/presentation/pending_report_screen.h"
#include "features/reports/presentation/returns_analysis/returns_analysis_screen.h"
#include "features/reports/presentation/discount_analysis/discount_analysis_screen.h"
#include "features/reports/presentation/stock_movement_screen.h"
#include "features/reports/presentation/trial_balance/trial_balance_screen.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

template <typename Screen>
ReportScreenFactory plain()
{
    return [](QWidget *parent) -> QWidget * { return new Screen(parent); };
}

} // namespace

QWidget *generalLedgerPage(ProviderContainer &container, const AppAccess &access, QWidget *parent)
{
    return new GeneralLedgerScreen(container, access, parent);
}

QWidget *trialBalancePage(ProviderContainer &container, const AppAccess &access, QWidget *parent)
{
    return new TrialBalanceScreen(
        container, access,
        [&container, access](QWidget *p) -> QWidget * { return generalLedgerPage(container, access, p); }, parent);
}

ReportScreens appReportScreens(ProviderContainer &container, const AppAccess &access)
{
    ReportScreens screens;
    QHash<QString, ReportScreenFactory> &s = screens.byKey;
    s.insert(u"stock_movement"_s, [&container](QWidget *parent) -> QWidget * {
        return new StockMovementScreen(container, parent);
    });
    s.insert(u"expiry_alerts"_s, [&container](QWidget *parent) -> QWidget * {
        return new ExpiryReportScreen(container, parent);
    });
    s.insert(u"general_ledger"_s, [&container, access](QWidget *parent) -> QWidget * {
        return generalLedgerPage(container, access, parent);
    });
    s.insert(u"trial_balance"_s, [&container, access](QWidget *parent) -> QWidget * {
        return trialBalancePage(container, access, parent);
    });
    s.insert(u"returns_analysis"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new ReturnsAnalysisScreen(container, access, parent);
    });
    s.insert(u"discount_analysis"_s, [&container, access](QWidget *parent) -> QWidget * {
        return new DiscountAnalysisScreen(container, access, parent);
    });
    s.insert(u"inventory_valuation"_s, plain<InventoryValuationScreen>());
    s.insert(u"inventory_turnover"_s, plain<InventoryTurnoverScreen>());
    s.insert(u"inventory_shrinkage"_s, plain<InventoryShrinkageScreen>());
    s.insert(u"serial_tracking"_s, plain<SerialTrackingScreen>());
    s.insert(u"warranty_expiry"_s, plain<WarrantyExpiryReportScreen>());
    s.insert(u"customer_report"_s, plain<CustomerReportScreen>());
    s.insert(u"supplier_report"_s, plain<SupplierReportScreen>());
    s.insert(u"cash_drawer_report"_s, plain<CashDrawerReportScreen>());
    s.insert(u"expense_breakdown"_s, plain<ExpenseBreakdownScreen>());
    s.insert(u"customer_rfm"_s, plain<CustomerRfmScreen>());
    s.insert(u"supplier_debt_aging"_s, plain<SupplierDebtAgingScreen>());
    s.insert(u"loyalty_report"_s, plain<LoyaltyReportScreen>());
    s.insert(u"aged_report"_s, plain<AgedReportScreen>());
    return screens;
}

ReportAccess reportAccessOf(const AppAccess &access) { return {access.shop, access.employee, access.account}; }

QWidget *appReportsHub(ProviderContainer &container, const AppAccess &access, std::function<void()> goHome,
                       QWidget *parent)
{
    auto *hub = new ComprehensiveReportsScreen(reportAccessOf(access), appReportScreens(container, access), parent);
    QObject::connect(hub, &ComprehensiveReportsScreen::backRequested, hub, [goHome] {
        if (goHome)
            goHome();
    });
    return hub;
}

} // namespace norvale
