#pragma once

#include <QCoroTask>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class Clock;
class DeadLetterStore;
class ProviderContainer;
class SyncQueue;
class SyncService;

// Where the owner sees and repairs synchronisation: the engine's counters, the queued
// transactions, the failed ones (dead letters) and the failed sale compensations, with the actions
// that sync now, requeue, delete and resolve them.
class SyncManagementScreen : public QWidget {
    Q_OBJECT
public:
    explicit SyncManagementScreen(ProviderContainer &container, QWidget *parent = nullptr);
    SyncManagementScreen(SyncService &service, SyncQueue &queue, DeadLetterStore &deadLetters,
                         QWidget *parent = nullptr);
    ~SyncManagementScreen() override;

    // Messages time out on this clock (the system clock by default).
    void setClock(Clock *clock);
    // How many stored entries of the local store did not open and were set aside; read at every
    // load, shown while it is above 0. The container's constructor asks the local store.
    void setSetAsideCountSource(std::function<int()> source);
    int setAsideCount() const { return m_setAside; }

    bool isLoading() const { return m_loading; }
    const QList<QVariantMap> &pendingTransactions() const { return m_pending; }
    const QList<QVariantMap> &deadLetterTransactions() const { return m_deadLetters; }
    const QList<QVariantMap> &sagaDeadLetters() const { return m_sagaDeadLetters; }
    const QVariantMap &metrics() const { return m_metrics; }
    QToolButton *syncButton() const { return m_syncButton; }
    QToolButton *refreshButton() const { return m_refreshButton; }

    void _loadTransactions();
    QCoro::Task<void> _syncNow();
    QCoro::Task<void> _retryTransaction(QString id);
    void _showDeleteConfirmation(const QString &id);
    void _removeTransaction(const QString &id);
    void _retrySagaFailure(const QString &id);
    void _resolveSagaFailure(const QString &id);
    // Removes the queued records of a batch the previous run left open, and its entry.
    void _discardAbandonedBatch(const QString &id);

    // Milliseconds since the epoch as d/M/yyyy H:mm in Iraq time; "غير محدد" for none, "غير صحيح"
    // for anything that is not a representable integer.
    static QString _formatTimestamp(const QVariant &value);
    // The "nextRetryAt" integer inside the record's JSON "data" text, if any.
    static std::optional<qint64> _extractNextRetryAt(const QVariantMap &map);

protected:
    void showEvent(QShowEvent *event) override;

private:
    SyncManagementScreen(std::shared_ptr<SyncService> service, std::shared_ptr<SyncQueue> queue,
                         std::shared_ptr<DeadLetterStore> deadLetters, QWidget *parent);
    void setLoading(bool loading);
    void rebuild();
    void showMessage(const QString &text, int kind);
    QWidget *metricsCard();
    QWidget *sectionHeader(const QString &title, int count, const QString &name);
    QWidget *emptyCard(const QString &text);
    QWidget *pendingCard(const QVariantMap &record);
    QWidget *deadLetterCard(const QVariantMap &record);
    QWidget *sagaCard(const QVariantMap &record);

    std::shared_ptr<SyncService> m_service;
    std::shared_ptr<SyncQueue> m_queue;
    std::shared_ptr<DeadLetterStore> m_store;
    Clock *m_clock = nullptr;

    bool m_loading = false;
    bool m_loadedOnce = false;
    QList<QVariantMap> m_deadLetters;
    QList<QVariantMap> m_pending;
    QList<QVariantMap> m_sagaDeadLetters;
    QVariantMap m_metrics;
    std::function<int()> m_setAsideSource;
    int m_setAside = 0;

    QToolButton *m_syncButton;
    QToolButton *m_refreshButton;
    QStackedWidget *m_stack;
    QScrollArea *m_scroll;
    // False once the screen is gone: an action's result that arrives later is dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
