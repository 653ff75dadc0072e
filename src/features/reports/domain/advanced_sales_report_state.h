#pragma once

#include "features/clients/domain/client.h"
#include "features/products/domain/product.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/domain/sale.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// The table's sort keys, in this order.
enum class SortableField { date, invoiceNumber, client, total, profit, margin };
// The groupings of the charts and group summaries; the first four are the time groupings.
enum class GroupByOption { day, week, month, quarter, product, category, client };
// The payment filter; its rules work on the value's name in lower case.
enum class PaymentMethodFilter { all, cash, credit, card, qr };

// The value's name as written ("date", "invoiceNumber", …, "qr").
QString sortableFieldName(SortableField field);
QString groupByOptionName(GroupByOption option);
QString paymentMethodFilterName(PaymentMethodFilter filter);
// Every value of each, in its order.
const QList<SortableField> &sortableFields();
const QList<GroupByOption> &groupByOptions();
const QList<PaymentMethodFilter> &paymentMethodFilters();

// The fields a copy of an AdvancedSalesReportState replaces; a field left unset keeps its value. An
// optional field of the state is replaced by an inner value and cleared by an inner none.
struct AdvancedSalesReportStateChanges {
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    std::optional<bool> isLoading;
    std::optional<bool> isComputingComparison;
    std::optional<bool> showComparison;
    std::optional<std::optional<QString>> error;
    std::optional<QList<Sale>> sales;
    std::optional<QList<ReturnTransaction>> returns;
    std::optional<QHash<QString, Product>> products;
    std::optional<QHash<QString, Client>> clients;
    std::optional<std::optional<QDateTime>> previousPeriodStartDate;
    std::optional<std::optional<QDateTime>> previousPeriodEndDate;
    std::optional<QList<Sale>> previousPeriodSales;
    std::optional<QList<ReturnTransaction>> previousPeriodReturns;
    std::optional<std::optional<QString>> selectedProductId;
    std::optional<std::optional<QString>> selectedClientId;
    std::optional<std::optional<QString>> selectedCategoryId;
    std::optional<std::optional<QString>> selectedBrandId;
    std::optional<PaymentMethodFilter> paymentMethodFilter;
    std::optional<QString> searchQuery;
    std::optional<GroupByOption> groupBy;
    std::optional<SortableField> sortField;
    std::optional<bool> sortAscending;
    std::optional<int> currentPage;
    std::optional<int> pageSize;
    std::optional<double> totalInstallmentPaymentsInPrimaryCurrency;
    std::optional<int> installmentPaymentCount;
    std::optional<bool> fromThisMachineOnly;
};

// What the advanced sales report shows: the chosen period, the data loaded for it and for the
// period before it, the filter, sort, grouping and paging choices, the loading and error flags
// and the period's installment figures. Money in dinars. A value: every change is a copy, and the
// records it holds are shared read-only (Qt's lists and maps copy on write, so no holder can
// change another's).
struct AdvancedSalesReportState {
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    QString shopId;
    // The period's first and last instants. A period longer than the cap starts at the capped start.
    QDateTime startDate;
    QDateTime endDate;
    bool isLoading = false;
    bool isComputingComparison = false;
    bool showComparison = true;
    std::optional<QString> error;
    // The period's point-of-sale sales, newest first.
    QList<Sale> sales;
    QList<ReturnTransaction> returns;
    // The shop's products and clients by id (records without an id left out).
    QHash<QString, Product> products;
    QHash<QString, Client> clients;
    std::optional<QDateTime> previousPeriodStartDate;
    std::optional<QDateTime> previousPeriodEndDate;
    QList<Sale> previousPeriodSales;
    QList<ReturnTransaction> previousPeriodReturns;
    std::optional<QString> selectedProductId;
    std::optional<QString> selectedClientId;
    // Compared with the product's `category` and `categoryId`.
    std::optional<QString> selectedCategoryId;
    // Compared with the product's `brand` text.
    std::optional<QString> selectedBrandId;
    PaymentMethodFilter paymentMethodFilter = PaymentMethodFilter::all;
    // As typed: never trimmed.
    QString searchQuery;
    GroupByOption groupBy = GroupByOption::day;
    SortableField sortField = SortableField::date;
    // false puts the newest or largest first.
    bool sortAscending = false;
    // Counted from 1.
    int currentPage = 1;
    int pageSize = 25;
    double totalInstallmentPaymentsInPrimaryCurrency = 0;
    int installmentPaymentCount = 0;
    // The period's orders or returns could be read only from this machine: figures of other
    // machines may be missing, and the screen says so.
    bool fromThisMachineOnly = false;

    AdvancedSalesReportState copyWith(const AdvancedSalesReportStateChanges &changes) const;

    // Every field by name, in order: "AdvancedSalesReportState(shopId: …, startDate: …, …)".
    QString toString() const;

    // Every field; the lists element by element in order, the maps entry by entry.
    friend bool operator==(const AdvancedSalesReportState &a, const AdvancedSalesReportState &b);
};

// Built from every field, consistent with ==.
size_t qHash(const AdvancedSalesReportState &state, size_t seed = 0);

} // namespace norvale
