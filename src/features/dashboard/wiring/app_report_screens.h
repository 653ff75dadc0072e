#pragma once

#include "core/presentation/app_routes.h"
#include "features/reports/presentation/hub/report_screens.h"

#include <QWidget>

namespace norvale {

class ProviderContainer;

// The report screens the application has, by the hub's report keys. Reports whose screens are not
// built yet have no factory, and the hub leaves their rows out.
ReportScreens appReportScreens(ProviderContainer &container, const AppAccess &access);

// The two books, as the drawer and the hub open them; the trial balance's link opens the ledger.
QWidget *generalLedgerPage(ProviderContainer &container, const AppAccess &access, QWidget *parent);
QWidget *trialBalancePage(ProviderContainer &container, const AppAccess &access, QWidget *parent);
// The two statements of a period, as the drawer and the hub open them.
QWidget *incomeStatementPage(ProviderContainer &container, const AppAccess &access, QWidget *parent);
QWidget *cashFlowPage(ProviderContainer &container, const AppAccess &access, QWidget *parent);
QWidget *balanceSheetPage(ProviderContainer &container, const AppAccess &access, QWidget *parent);

ReportAccess reportAccessOf(const AppAccess &access);

// The reports hub over the application's screens; `goHome` is its way back where it is the main
// screen's body rather than a pushed page.
QWidget *appReportsHub(ProviderContainer &container, const AppAccess &access, std::function<void()> goHome,
                       QWidget *parent);

} // namespace norvale
