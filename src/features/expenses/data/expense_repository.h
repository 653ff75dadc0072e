#pragma once

#include "core/base/timestamp.h"
#include "core/data/decoded_box_index.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/expenses/domain/expense_record.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace norvale {

class Box;
struct BoxEvent;
class DocumentSnapshot;
class SagaScope;
class UnifiedArabicIdGenerator;

// The shop's expenses: written local first (the box "expenses" and the queued add, together) and
// read by date window. Reads answer from the device; online they also bring the cloud's expenses
// of the window to the device first, so a shop whose boxes were emptied at a sign-in, or whose
// expenses were recorded on another till, still sees them.
//
// Windows run on Iraq days: from the start instant (its time of day counts) to the start of the
// Iraq day after the end's Iraq day (the end's time of day does not).
class ExpenseRepository : public OfflineBaseRepository {
public:
    static inline const QString kBox = QStringLiteral("expenses");
    static inline const QString kCollection = QStringLiteral("expenses");
    static constexpr std::chrono::milliseconds kCloudRangeLimit{3000};

    // Totals in the order their keys first occur in the window's list.
    using CategoryTotals = QList<std::pair<ExpenseCategory, double>>;
    using MonthTotals = QList<std::pair<int, double>>;

    ExpenseRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync, CloudAuth *auth,
                      UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment = {});

    // A new expense id ("مصروف-...").
    QString newExpenseId();
    // Stores the expense (a new id when it has none) and queues its add to
    // `_expensesCollectionPath(sessionId)`: one commit, or steps of the caller's saga (then nothing
    // is written before its commit). Answers the id.
    QString createExpense(const QString &shopId, ExpenseRecord expense, SagaScope *saga = nullptr);

    // The shop's expenses dated in the window, in the box's key order. Online, the cloud's
    // expenses of the window (every collection named "expenses" of the shop) are stored here first
    // without being queued, when the cloud answers within 3 s; a copy the device holds stands.
    QCoro::Task<QList<ExpenseRecord>> getExpensesByDateRange(QString shopId, Timestamp startDate,
                                                             Timestamp endDate) const;
    QCoro::Task<CategoryTotals> getTotalExpensesByCategory(QString shopId, Timestamp startDate,
                                                           Timestamp endDate) const;
    // By month (1 to 12) of the Iraq calendar year.
    QCoro::Task<MonthTotals> getMonthlyExpenseTotals(QString shopId, int year) const;

    // "cashDrawerSessions/<id>/expenses" for a session id that is present and not empty, else
    // "expenses"; relative to shops/{shopId}.
    static QString _expensesCollectionPath(const std::optional<QString> &sessionId);

    // The window's end bound: the start of the Iraq day after the end date's Iraq day.
    static Timestamp windowEnd(const Timestamp &endDate);
    // The first instant of the Iraq year and of the year after.
    static std::pair<Timestamp, Timestamp> yearBounds(int year);
    // The device's expenses of the shop dated from `start` (included) to `endBound` (excluded).
    QList<ExpenseRecord> localExpenses(const QString &shopId, const Timestamp &start, const Timestamp &endBound) const;
    static CategoryTotals totalsByCategory(const QList<ExpenseRecord> &expenses);
    static MonthTotals totalsByMonth(const QList<ExpenseRecord> &expenses);

private:
    QCoro::Task<QList<DocumentSnapshot>> cloudWindow(QString shopId, Timestamp start, Timestamp endBound) const;
    // Stores the cloud's expenses the device neither holds nor has staged in a running saga; none
    // is queued. Answers how many were stored.
    int storeCloudExpenses(const QString &shopId, const QList<DocumentSnapshot> &documents) const;
    static QString key(const QString &shopId, const QString &id);

    // Every expense of the box by its key, decoded once and then kept in step with the box one
    // entry at a time: the reports read windows of a year of expenses, and decoding the whole box
    // for each costs most of a second. Unreadable entries are left out (logged), as the store's
    // listing leaves them out.
    const DecodedBoxIndex<ExpenseRecord> &decodedExpenses() const;

    UnifiedArabicIdGenerator &m_ids;
    mutable std::unique_ptr<DecodedBoxIndex<ExpenseRecord>> m_decoded;
};

extern const Provider<ExpenseRepository> expenseRepositoryProvider;

} // namespace norvale
