#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/cash_drawer/application/cash_analytics_period.h"
#include "features/cash_drawer/domain/cash_movement.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

class CurrentSessionStream;
class CurrentShopSource;
class SessionMovementsStream;

// One of the cash dashboard's lists of drawer movements over the chosen period: the movements of
// the list's types, through its further filter, newest first. In the session period it follows
// the open session's journal live; in a range of days it reads the shop's movements of the range
// when it is first made, when the shop or the period changes, and on refresh(). No shop, no open
// session in the session period, or a journal not yet delivered: an empty list, never an error.
class CashPeriodMovements final : public QObject {
    Q_OBJECT
public:
    enum class Kind { salePayments, clientPayments, installmentPayments, supplierPayments, expenses, refunds };

    using RangeReader = std::function<QCoro::Task<QList<CashMovement>>(QString shopId, Timestamp start, Timestamp end,
                                                                       QList<CashMovementType> types)>;
    using JournalSource = std::function<std::shared_ptr<SessionMovementsStream>(const QString &sessionId)>;

    struct Sources {
        QPointer<CurrentShopSource> shop;
        std::shared_ptr<CashAnalyticsPeriodState> period;
        std::shared_ptr<CurrentSessionStream> session;
        JournalSource journal;
        RangeReader range;
        const Clock *clock = nullptr;
    };

    // The reason of cash taken for a delivered online order, and the employee id it carries when
    // nobody was signed in; the installment prefix of a client payment's reason.
    static inline const QString kOnlineOrderReasonPrefix = QStringLiteral("Online order #");
    static inline const QString kOnlineOrderEmployee = QStringLiteral("online_order");
    static inline const QString kInstallmentReasonPrefix = QStringLiteral("دفعة قسط");

    CashPeriodMovements(Kind kind, Sources sources, QObject *parent = nullptr);
    ~CashPeriodMovements() override;

    static QList<CashMovementType> typesOf(Kind kind);
    // The list's further filter on a movement of one of its types.
    static bool keeps(Kind kind, const CashMovement &movement);

    Kind kind() const { return m_kind; }
    const QList<CashMovement> &movements() const { return m_movements; }
    // Whether a list was delivered yet; before that, and while reading again, the last list stays.
    bool hasValue() const { return m_hasValue; }
    bool isLoading() const { return m_loading; }
    // Reads the range again (the session period follows its journal by itself).
    void refresh();

Q_SIGNALS:
    void changed();

private:
    // Works out the list for the shop and period now chosen.
    void _fetchByTypes();
    void followJournal(const QString &sessionId);
    void publish(QList<CashMovement> movements);
    QList<CashMovement> filtered(const QList<CashMovement> &movements) const;
    static QCoro::Task<void> readRange(QPointer<CashPeriodMovements> self, quint64 generation, RangeReader range,
                                       QString shopId, Timestamp start, Timestamp end, QList<CashMovementType> types);

    Kind m_kind;
    Sources m_sources;
    QList<CashMovement> m_movements;
    bool m_hasValue = false;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::shared_ptr<SessionMovementsStream> m_journal;
    QString m_journalSession;
    QMetaObject::Connection m_journalConnection;
};

// The six lists the dashboard's period cards sum, each over the container's shop, chosen period,
// open session and drawer repository.
extern const Provider<CashPeriodMovements> periodSalePaymentsProvider;
extern const Provider<CashPeriodMovements> periodClientPaymentsProvider;
extern const Provider<CashPeriodMovements> periodInstallmentPaymentsProvider;
extern const Provider<CashPeriodMovements> periodSupplierPaymentsProvider;
extern const Provider<CashPeriodMovements> periodExpensesProvider;
extern const Provider<CashPeriodMovements> periodRefundsProvider;

} // namespace norvale
