#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/installments/domain/installment_payment.h"
#include "features/online_store/domain/online_order.h"
#include "features/reports/application/financial_facts.h"
#include "features/reports/application/payment_split.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/application/sale_line_shares.h"
#include "features/reports/domain/advanced_sales_report_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvale {

class FinancialFactsService;

// One group of the report: its key and its sales in walking order (under a product or a category
// a sale stands once for every line that yields the key). It reads the report's loaded sales, which
// it shares, so a group of 100,000 sales costs no copy of them until they are asked for.
class SaleGroup {
public:
    SaleGroup(QString key, QList<Sale> source) : m_key(std::move(key)), m_source(std::move(source)) {}

    const QString &key() const { return m_key; }
    qsizetype size() const { return m_positions.size(); }
    const Sale &at(qsizetype i) const { return m_source[m_positions[i]]; }
    QList<Sale> sales() const;

    void append(qsizetype position) { m_positions.append(position); }

private:
    QString m_key;
    QList<Sale> m_source;
    QList<qsizetype> m_positions;
};

// A group's figures, in dinars: its amount (the sum of its lines' shares under a product or a
// category, of its sales' totals under the time and client groupings) and the number of distinct
// sales in it.
struct SaleGroupTotal {
    QString key;
    double amount = 0;
    int count = 0;

    friend bool operator==(const SaleGroupTotal &, const SaleGroupTotal &) = default;
};

// One period of a time grouping as the charts draw it, in dinars: the trend's point and the
// profit bar's revenue and cost.
struct TimeGroupFigures {
    QString key;
    double sales = 0;
    double revenue = 0;
    double cost = 0;

    friend bool operator==(const TimeGroupFigures &, const TimeGroupFigures &) = default;
};

// The advanced sales report of one shop: loads a period's sales, returns, delivered online orders
// and installment payments with the shop's products and clients, the previous period for the
// comparison, and derives the filtered, sorted, grouped and paged views and the totals. It only
// reads.
//
// With no filter and no search text the totals are the period's core sales facts, the profit
// report's figures. While a filter or a search narrows the sales, the totals count the kept
// sales, the returns of those sales only, and no online order: another client's refund or an
// order of nobody's never moves one client's figures.
class AdvancedSalesReportController : public QObject {
    Q_OBJECT
public:
    // The previous period ends this long before the period starts, so no instant falls between.
    static constexpr qint64 kComparisonGapMillis = 1;

    struct Sources {
        // The period's sales, orders and returns with their cost inputs, read one way for every report.
        std::shared_ptr<const FinancialFactsService> facts;
        // The previous period's sales and returns.
        std::function<QCoro::Task<QList<Sale>>(QString, QDateTime, QDateTime)> salesForRange;
        std::function<QCoro::Task<QList<ReturnTransaction>>(QString, QDateTime, QDateTime)> returnsForRange;
        std::function<QCoro::Task<QList<Product>>(QString)> products;
        std::function<QList<Client>(QString)> clients;
        std::function<QCoro::Task<QList<InstallmentPayment>>(QString, Timestamp, Timestamp)> installmentPayments;
        std::shared_ptr<const Clock> clock;
    };

    // The new state (the 30 Iraq days before today and today), then the first load, started at
    // once: the state reads as loading when the constructor returns.
    AdvancedSalesReportController(QString shopId, Sources sources, QObject *parent = nullptr);
    ~AdvancedSalesReportController() override;

    const AdvancedSalesReportState &state() const { return m_state; }

    // Loads the state's period, then (with the comparison on) the period before it. Never fails:
    // a failure is the state's error.
    QCoro::Task<void> fetchSalesReport();
    // The Iraq calendar days `first` to `last`, both whole (as a date picker gives them); completes
    // when the load has ended.
    QCoro::Task<void> setDateRange(QDate first, QDate last);
    // Switching on loads the previous period when it holds no sales; switching off keeps it.
    void toggleComparison(bool show);

    void setProductFilter(std::optional<QString> productId);
    void setClientFilter(std::optional<QString> clientId);
    void setCategoryFilter(std::optional<QString> category);
    void setBrandFilter(std::optional<QString> brand);
    void setPaymentMethodFilter(PaymentMethodFilter filter);
    void setSearchQuery(QString query);
    void resetFilters();
    // The field already chosen flips the direction; another field sorts ascending.
    void setSortField(SortableField field);
    void toggleSortDirection();
    void setGroupBy(GroupByOption option);
    // Held between 1 and totalPages (1 when there is none).
    void setCurrentPage(int page);
    void setPageSize(int size);

    bool hasActiveFilters() const;
    QList<Sale> filteredAndSortedSales() const;
    int totalPages() const;
    QList<Sale> paginatedSales() const;
    // Keys in the order first met while walking the filtered, sorted sales.
    QList<SaleGroup> groupedSales() const;
    // The groups of groupedSales, in its order, with their amounts and counts.
    QList<SaleGroupTotal> groupTotals() const;

    // Under a time grouping, every period in key order. With no filter and no search a period is
    // the sales facts of its own days (its sales and delivered orders, the refunds and returned
    // cost of the returns dated in it), so a day's figures are the profit report's of that day,
    // and its sales are the sales and delivered orders' totals. Narrowed, a period holds the kept
    // sales alone: their totals, their totals less their refunds, and their costs after their
    // returns. Nothing under the other groupings.
    QList<TimeGroupFigures> timeGroupFigures() const;
    // The shop's dollar rate the load read, for the records that stored none.
    double currentRate() const { return m_rate; }

    double totalGrossInPrimaryCurrency() const;
    double totalNetInPrimaryCurrency() const;
    double totalCogsInPrimaryCurrency() const;
    double totalProfitInPrimaryCurrency() const;
    double averageInvoiceInPrimaryCurrency() const;
    int totalTransactionCount() const;

    // How the period's takings were paid: every loaded sale and delivered order, whatever the
    // filters, through the one payment split, so its parts add up to the period's sales before
    // refunds (totalGrossInPrimaryCurrency without a filter) and read as the other reports read them.
    PaymentSplit periodPaymentSplit() const;
    // Moves whenever a load replaces the data (not on a filter, sort or page change).
    quint64 dataGeneration() const { return m_dataGeneration; }

    // What the sale made after its own returns: its total less its refunded amount less its cost
    // (resolved as the sales facts resolve it, after those returns).
    double saleProfit(const Sale &sale) const;
    // saleProfit over the total less the refunded amount; 0 when that is not above 0.
    double saleMargin(const Sale &sale) const;

    // The key of an instant under a time grouping, on Iraq's calendar: "yyyy-MM-dd" (the day, or
    // the Monday of its week), "yyyy-MM", "yyyy-Qn".
    static QString timeGroupKey(GroupByOption option, const Timestamp &at);
    static bool isTimeGrouping(GroupByOption option);
    // The period's start once the cap applies: `start`, or the capped start when the period is
    // longer than the cap.
    static QDateTime cappedPeriodStart(const QDateTime &start, const QDateTime &end);

Q_SIGNALS:
    void stateChanged();

private:
    struct Totals {
        CoreSalesFacts facts;
        int transactions = 0;
    };

    void setState(AdvancedSalesReportState state);
    void change(const AdvancedSalesReportStateChanges &changes);
    // The page held between 1 and totalPages.
    int heldPage(int page) const;
    Totals totals() const;
    CoreSalesFacts _coreSalesFacts() const;
    QCoro::Task<void> _fetchComparisonData();
    // Whether the filter keeps the sale.
    bool keeps(const Sale &sale) const;
    QString clientName(const Sale &sale) const;
    double ownCost(const Sale &sale) const;
    void rebuildLookups();
    // The positions in the state's sales of the filtered sales, in their sorted order. Made once
    // for each set of data, filters and sort, and dropped when any of them changes.
    const QList<qsizetype> &filteredOrder() const;
    // Each loaded sale's cost after its returns, and its lines' shares, by position: made once for
    // each load, when first needed.
    const std::vector<double> &ownCosts() const;
    // Every loaded sale's lines in one walk: each line's share of its sale's total and the slot of
    // its product (-1 when the product is unknown), with each slot's name and category.
    struct LineIndex {
        std::vector<qsizetype> firstLine;  // by sale, and one past the last line at the end
        std::vector<double> revenue;
        std::vector<int> productSlot;
        QStringList productNames;
        // The category a group shows: the product's, or "غير مصنف".
        QStringList productCategories;
    };
    const LineIndex &lineIndex() const;
    template<typename Builder>
    void walkGroups(Builder &builder) const;

    struct ViewKey {
        quint64 data = 0;
        std::optional<QString> product;
        std::optional<QString> client;
        std::optional<QString> category;
        std::optional<QString> brand;
        PaymentMethodFilter payment = PaymentMethodFilter::all;
        QString search;
        SortableField field = SortableField::date;
        bool ascending = false;
        friend bool operator==(const ViewKey &, const ViewKey &) = default;
    };
    ViewKey viewKey() const;

    QString m_shopId;
    Sources m_sources;
    AdvancedSalesReportState m_state;
    ReportLoadSequence m_loads;
    ReportLoadSequence m_comparisons;
    // The delivered online orders of the loaded period, with their facts. Not part of the state:
    // only the totals read them.
    QList<OnlineOrder> _deliveredOrders;
    QList<OnlineOrderFact> m_deliveredOrderFacts;
    // The loaded period's cost inputs.
    CostResolutionInputs m_inputs;
    double m_rate = 0;
    // Lower-cased names for the search, made once per load.
    QHash<QString, QString> m_productNamesLower;
    QHash<QString, QString> m_clientNamesLower;
    // Moves whenever the loaded data are replaced.
    quint64 m_dataGeneration = 0;
    mutable std::optional<ViewKey> m_orderKey;
    mutable QList<qsizetype> m_order;
    mutable std::optional<ViewKey> m_totalsKey;
    mutable Totals m_totals;
    mutable std::optional<ViewKey> m_listKey;
    mutable QList<Sale> m_list;
    mutable std::optional<quint64> m_costsGeneration;
    mutable std::vector<double> m_ownCosts;
    mutable std::optional<quint64> m_linesGeneration;
    mutable LineIndex m_lineIndex;
    mutable std::optional<quint64> m_splitGeneration;
    mutable PaymentSplit m_split;
};

// The place of a shop's controller: it makes one for the first holder and hands the same one to
// every holder while one lives; when the last holder lets go the controller goes with its state,
// and the next holder gets a new one with a new load.
class AdvancedSalesReportSlot {
public:
    using Factory = std::function<std::shared_ptr<AdvancedSalesReportController>()>;
    explicit AdvancedSalesReportSlot(Factory factory) : m_factory(std::move(factory)) {}

    std::shared_ptr<AdvancedSalesReportController> acquire();

private:
    Factory m_factory;
    std::weak_ptr<AdvancedSalesReportController> m_current;
};

// A screen's hold on a shop's controller: the controller lives while at least one hold on it does.
class AdvancedSalesReportHold {
public:
    AdvancedSalesReportHold(ProviderContainer &container, const QString &shopId);
    AdvancedSalesReportHold(const AdvancedSalesReportHold &) = delete;
    AdvancedSalesReportHold &operator=(const AdvancedSalesReportHold &) = delete;

    AdvancedSalesReportController &controller() const { return *m_controller; }
    std::shared_ptr<AdvancedSalesReportController> shared() const { return m_controller; }

private:
    std::shared_ptr<AdvancedSalesReportController> m_controller;
};

// The controller's place of a shop, by its id. Read the controller through an AdvancedSalesReportHold.
extern const ProviderFamily<AdvancedSalesReportSlot, QString> advancedSalesReportControllerProvider;

} // namespace norvale
