#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_database.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/general_ledger_state.h"
#include "features/reports/application/ledger_working_map.h"
#include "features/reports/application/ledger_sources.h"
#include "features/cash_drawer/domain/cash_movement.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class ReportCacheService;

// Computes a shop's general ledger for a period from its cloud documents: the cached copy of the
// same shop and period first, then the eight journal processors in their fixed order, the merge
// into accounts with running balances, the cache, and the fresh ledger.
//
// Every run takes a sequence number; only the latest run changes the state or writes the cache,
// so a slow earlier run that ends later changes nothing. A ledger of another shop or period is
// never kept on show under the requested period. A failed run keeps the ledger it holds (the
// cached copy of the same key) and sets `error` all the same: a failure is never silent.
class GeneralLedgerController : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<CloudDatabase> database;
        std::shared_ptr<ReportCacheService> cache;
        std::shared_ptr<const Clock> clock;
        // The shop's current dinars per dollar, for dollar documents that carry no rate; none
        // while it is unknown (the fallback rate is used then).
        std::function<std::optional<double>()> currentRate;
    };

    explicit GeneralLedgerController(Services services, QObject *parent = nullptr);
    ~GeneralLedgerController() override;

    const GeneralLedgerState &state() const { return m_state; }

    // Completes when the run is over; its results arrive through the state.
    QCoro::Task<void> generateLedger(QString shopId, Timestamp startDate, Timestamp endDate);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(GeneralLedgerState state);
    bool isCurrent(quint64 run) const { return run == m_sequence; }
    double rateForDollars() const;

    // Each appends its lines and answers whether one of its queries reached the document limit.
    QCoro::Task<bool> _processSales(QString shopId, Timestamp start, Timestamp end, LedgerWorkingMap &map);
    QCoro::Task<bool> _processOnlineOrders(QString shopId, Timestamp start, Timestamp end, LedgerWorkingMap &map);
    QCoro::Task<bool> _processExpenses(QString shopId, Timestamp start, Timestamp end, LedgerWorkingMap &map);
    QCoro::Task<bool> _processPurchaseOrders(QString shopId, Timestamp start, Timestamp end, LedgerWorkingMap &map);
    QCoro::Task<bool> _processReturns(QString shopId, Timestamp start, Timestamp end, LedgerWorkingMap &map);
    QCoro::Task<bool> _processCashDrawer(QString shopId, Timestamp start, Timestamp end, LedgerWorkingMap &map);
    QCoro::Task<bool> _processOwnerTransactions(QString shopId, Timestamp start, Timestamp end, LedgerWorkingMap &map);
    QCoro::Task<bool> _processOpeningBalances(QString shopId, Timestamp start, Timestamp end, LedgerWorkingMap &map);

    ledger_sources::Context sourceContext() const;
    // A movement's stored type, as every report classifies it.
    static CashMovementType _classifyCashMovement(QStringView stored);

    Services m_services;
    GeneralLedgerState m_state;
    // The shop whose ledger the state holds.
    QString m_ledgerShopId;
    quint64 m_sequence = 0;
};

extern const Provider<GeneralLedgerController> generalLedgerControllerProvider;

} // namespace norvale
