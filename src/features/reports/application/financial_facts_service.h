#pragma once

#include "core/providers/provider_container.h"
#include "features/online_store/domain/online_order.h"
#include "features/reports/application/financial_facts.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

class LocalStorageService;
class OnlineOrdersRepository;
class ReturnRepository;
class SalesRepository;

// Everything a report of a period reads, as one load read it: every report reads the same records
// and resolves them one way.
struct SalesPeriodData {
    // The period's point-of-sale sales, newest first.
    QList<Sale> sales;
    // The period's online orders of every status, newest first.
    QList<OnlineOrder> orders;
    // The period's returns (by the day the goods came back), newest first.
    QList<ReturnTransaction> returns;
    CostResolutionInputs inputs;
    CoreSalesFacts facts;
    // The orders or returns could be read only from this machine (offline, or the cloud's part
    // failed): the screens say so with ReportDataNotice.
    bool fromThisMachineOnly = false;
};

// The one way a sale becomes a fact: its dinar total, its refunded amount and its cost as sold.
PosSaleFact posSaleFactOf(const Sale &sale, const CostResolutionInputs &inputs);
// The one way an order becomes a fact. Only a delivered order is costed: by the consumed rows
// under its id, else its own booked cost, else its lines at the products' costs. Amounts in the
// order's currency are turned into dinars at its stored rate, else at `rate`.
OnlineOrderFact onlineOrderFactOf(const OnlineOrder &order, const CostResolutionInputs &inputs, double rate);

// Loads a period's sales, online orders and returns and computes its facts. Nothing is caught: a
// read that fails fails the load with its error, and the caller shows it; never a smaller figure.
class FinancialFactsService {
public:
    struct Sources {
        std::shared_ptr<SalesRepository> sales;
        std::shared_ptr<OnlineOrdersRepository> orders;
        std::shared_ptr<ReturnRepository> returns;
        LocalStorageService *local = nullptr;
        // The shop's current dollar rate, for records that stored none.
        std::function<double()> currentRate;
        // The shop's consumed rows' cost by sale; the store's ConsumedCostIndex when not given.
        std::function<QHash<QString, double>(const QString &shopId)> consumedCostBySale;
    };

    explicit FinancialFactsService(Sources sources);

    // The period [start, end] (Iraq-day bounds) of the shop.
    QCoro::Task<SalesPeriodData> loadSalesPeriod(QString shopId, QDateTime start, QDateTime end) const;
    // loadSalesPeriod's facts.
    QCoro::Task<CoreSalesFacts> coreSalesFacts(QString shopId, QDateTime start, QDateTime end) const;
    // The shop's consumed rows by sale, its product costs and its returned cost by sale. The
    // period does not select rows: a sale's rows cost it whatever their own dates. A failure to
    // read the rows, the products or the returns reaches the caller.
    QCoro::Task<CostResolutionInputs> costResolutionInputs(QString shopId, QDateTime start, QDateTime end) const;
    // The same, at once (every part is local).
    CostResolutionInputs localCostResolutionInputs(const QString &shopId) const;

    double currentRate() const;

private:
    Sources m_sources;
};

// Built from the sales, online-order and return repositories, the local store and the shop's
// exchange rate controller.
extern const Provider<FinancialFactsService> financialFactsServiceProvider;

} // namespace norvale
