#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/cash_drawer_report_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

struct CashDrawerSession;
struct Employee;
struct Sale;

// The fields a copy of the state changes. `isLoading` is always given; `report`, `startDate` and
// `endDate` keep their values when left unset; `errorMessage` is cleared unless one is given.
struct CashDrawerReportStateChanges {
    bool isLoading = false;
    std::optional<CashDrawerReportModel> report;
    std::optional<QString> errorMessage;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
};

struct CashDrawerReportState {
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    std::optional<CashDrawerReportModel> report;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    // The period of the latest load, kept through a failure so that its retry loads it again.
    QDateTime startDate;
    QDateTime endDate;

    // The last seven Iraq days up to the end of today.
    static CashDrawerReportState initial(const Clock &clock);
    CashDrawerReportState copyWith(const CashDrawerReportStateChanges &changes) const;
};

// The cash drawer report of one shop: the sessions that started in a period, each with the name
// of whoever opened it, its cash sales, the count of its sales and returns in the period and the
// difference stored at its closing, with the totals over them.
//
// A chip, a pick or a retry while a load runs supersedes it: only the latest load writes the
// state, so a slow older period never lands over a newer one.
class CashDrawerReportController : public QObject {
    Q_OBJECT
public:
    // How long a load waits for the employee list's cloud refresh when an opener is not among
    // the employees held on this machine.
    static constexpr std::chrono::milliseconds kEmployeesWait{5000};
    static constexpr std::chrono::milliseconds kEmployeesPoll{50};
    static inline const QString kOwnerFallbackName = QStringLiteral("مالك المتجر");

    using SessionsRead = std::function<QCoro::Task<QList<CashDrawerSession>>(QString shopId, Timestamp start, Timestamp end)>;
    using SalesRead = std::function<QCoro::Task<QList<Sale>>(QString shopId, QDateTime start, QDateTime end)>;
    using EmployeesNow = std::function<std::optional<QList<Employee>>()>;

    struct Services {
        SessionsRead sessions;
        SalesRead sales;
        // Follows the shop's employees (EmployeeRepository::getEmployees) while the answer is
        // held: the answer reads the list as it stands, the local one first, then the list after
        // the cloud's changes; none before the first list.
        std::function<EmployeesNow(const QString &shopId)> employees;
        // The owner's user id as the shop record gives it; none while the shop is not known.
        std::function<std::optional<QString>(const QString &shopId)> ownerId;
        // Whether the device is online now: offline no cloud refresh of the employees is waited for.
        std::function<bool()> online;
        std::shared_ptr<Clock> clock;
    };

    CashDrawerReportController(Services services, QString shopId, QObject *parent = nullptr);
    ~CashDrawerReportController() override;

    const CashDrawerReportState &state() const { return m_state; }
    const QString &shopId() const { return m_shopId; }

    // Completes once the period's report or its error is in the state, or once a newer load has
    // superseded it (which then writes the state).
    QCoro::Task<void> loadReport(QDateTime start, QDateTime end);
    // The period of a preset started as a load; each returns at once.
    void loadToday();
    // The week of the quick-range chips: from Saturday.
    void loadThisWeek();
    void loadThisMonth();
    // The period the state holds, loaded again (the error view's retry).
    void reload();

    // Who opened a session, by the employee list and the shop's owner; none for an unknown id.
    static std::optional<QString> openerName(const QString &openedByUserId, const QHash<QString, QString> &employees,
                                             const std::optional<QString> &ownerId);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(CashDrawerReportState state);
    void start(QDateTime start, QDateTime end);
    // The employees' names by id once every opener is known, else the list the stream holds after
    // at most kEmployeesWait online.
    QCoro::Task<QHash<QString, QString>> employeeNames(QSet<QString> openers, std::optional<QString> ownerId);

    Services m_services;
    QString m_shopId;
    CashDrawerReportState m_state;
    ReportLoadSequence m_loads;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// One controller per shop id, kept for the container's life: a report stays in memory for the
// next opening of the screen, which loads again.
extern const ProviderFamily<CashDrawerReportController, QString> cashDrawerReportControllerProvider;

} // namespace norvale
