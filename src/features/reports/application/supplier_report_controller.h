#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/supplier_report_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// The sorts of the supplier table, each largest first.
enum class SupplierSortOption { purchaseValue, purchaseCount, productCount, lastPurchase, outstandingAmount };

// The sorts in their menu's order, and each one's label.
const QList<SupplierSortOption> &supplierSortOptions();
QString supplierSortLabel(SupplierSortOption option);

// The supplier report on show for one shop.
struct SupplierReportState {
    QList<SupplierReportModel> reportData;
    bool isLoading = true;
    std::optional<QString> error;
    std::optional<Timestamp> startDate;
    std::optional<Timestamp> endDate;
    std::optional<QString> filterText;
    SupplierSortOption currentSortOption = SupplierSortOption::purchaseValue;

    // The rows the table shows: those whose name or address holds the search text (letter case
    // aside), or, for a text with digits, whose phone holds them (both sides canonical, else
    // digits only); then sorted by the current option, largest first, suppliers without a last
    // purchase after all others.
    QList<SupplierReportModel> filteredAndSortedReportData() const;
};

// Holds a shop's supplier report and asks the repository for a period's rows. It lives as long
// as the application, so reopening the screen shows the last report without a new request.
// Overlapping loads publish in order: only the latest period's rows, flag and error show.
class SupplierReportController : public QObject {
    Q_OBJECT
public:
    // The rows of a shop and period; a failure becomes the state's error.
    using Load = std::function<QCoro::Task<QList<SupplierReportModel>>(QString shopId, Timestamp start, Timestamp end)>;

    // Starts the load of the 365 days before now.
    SupplierReportController(QString shopId, Load load, std::shared_ptr<const Clock> clock, QObject *parent = nullptr);

    const SupplierReportState &state() const { return m_state; }
    const QString &shopId() const { return m_shopId; }

    // Loads the period, keeping the search and the sort; on failure the previous rows stay behind
    // the error.
    QCoro::Task<void> setDateRange(Timestamp start, Timestamp end);
    // A range picked by hand: the search dropped, the sort back to purchase value, then loaded.
    QCoro::Task<void> startAfresh(Timestamp start, Timestamp end);
    void setSortOption(SupplierSortOption option);
    // An empty or absent text shows every row again.
    void setFilterText(std::optional<QString> text);

    // The default period: the present instant and the 365 days before it.
    static std::pair<Timestamp, Timestamp> defaultPeriod(const Clock &clock);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(SupplierReportState state);

    QString m_shopId;
    Load m_load;
    std::shared_ptr<const Clock> m_clock;
    SupplierReportState m_state;
    ReportLoadSequence m_loads;
};

// One controller per shop id, kept as long as the container.
extern const ProviderFamily<SupplierReportController, QString> supplierReportControllerProvider;

} // namespace norvale
