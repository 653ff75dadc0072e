#pragma once

#include "features/online_store/domain/online_order.h"
#include "features/products/domain/product.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// The online report's choices. It offers none of them yet: each has the one value the report
// works with, kept as a constant field of the state.
enum class OnlineStatusFilter { all };
enum class OnlinePaymentFilter { all };
enum class OnlineGroupByOption { day };
enum class OnlineSortableField { date };

QString onlineStatusFilterName(OnlineStatusFilter filter);
QString onlinePaymentFilterName(OnlinePaymentFilter filter);
QString onlineGroupByOptionName(OnlineGroupByOption option);
QString onlineSortableFieldName(OnlineSortableField field);

// The fields a copy replaces; a field left unset keeps its value. `error` and the two
// previous-period dates are cleared by an inner none.
struct OnlineSalesReportStateChanges {
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    std::optional<bool> isLoading;
    std::optional<bool> isComputingComparison;
    std::optional<std::optional<QString>> error;
    std::optional<QList<OnlineOrder>> orders;
    std::optional<QHash<QString, Product>> products;
    std::optional<std::optional<QDateTime>> previousPeriodStartDate;
    std::optional<std::optional<QDateTime>> previousPeriodEndDate;
    std::optional<QList<OnlineOrder>> previousPeriodOrders;
    std::optional<bool> fromThisMachineOnly;
};

// What the online sales report shows: the period, its orders of every status and the shop's
// products, the period before it with its orders, and the loading, comparison and error flags. A
// value: every change is a copy, and the records it holds are shared read-only (Qt's lists and
// maps copy on write, so no holder can change another's).
struct OnlineSalesReportState {
    static inline const QString kError = QStringLiteral("صار خطأ — جرب مرة ثانية");

    QString shopId;
    QDateTime startDate;
    QDateTime endDate;
    bool isLoading = false;
    bool isComputingComparison = false;
    static constexpr bool showComparison = true;
    // The retry text while the retry service waits, the failure's text after.
    std::optional<QString> error;
    // The period's orders of every status, newest first.
    QList<OnlineOrder> orders;
    // The shop's products by id (records without an id left out).
    QHash<QString, Product> products;
    std::optional<QDateTime> previousPeriodStartDate;
    std::optional<QDateTime> previousPeriodEndDate;
    QList<OnlineOrder> previousPeriodOrders;
    static inline const std::optional<QString> selectedProductId = std::nullopt;
    static constexpr OnlineStatusFilter statusFilter = OnlineStatusFilter::all;
    static constexpr OnlinePaymentFilter paymentFilter = OnlinePaymentFilter::all;
    static inline const QString searchQuery;
    static constexpr OnlineGroupByOption groupBy = OnlineGroupByOption::day;
    static constexpr OnlineSortableField sortField = OnlineSortableField::date;
    static constexpr bool sortAscending = false;
    static constexpr int currentPage = 1;
    static constexpr int pageSize = 25;
    // The orders of the period (or of the period before) could be read only from this machine:
    // orders of other machines or of the web store may be missing, and the screen says so.
    bool fromThisMachineOnly = false;

    // The shop's state before any load: from the Iraq day 30 days before `now`'s to the end of
    // `now`'s Iraq day.
    static OnlineSalesReportState initial(const QString &shopId, const QDateTime &now);

    OnlineSalesReportState copyWith(const OnlineSalesReportStateChanges &changes) const;

    // Every field by name, in order: "OnlineSalesReportState(shopId: …, startDate: …, …)".
    QString toString() const;

    // Every field; the lists element by element in order, the map entry by entry.
    friend bool operator==(const OnlineSalesReportState &a, const OnlineSalesReportState &b);
};

// Built from every field, consistent with ==.
size_t qHash(const OnlineSalesReportState &state, size_t seed = 0);

} // namespace norvale
