#pragma once

#include "core/base/clock.h"
#include "core/data/list_delta_stream.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/suppliers/domain/supplier.h"
#include "features/suppliers/presentation/supplier_screens_services.h"

#include <QList>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace norvale {

class BoxWatch;
class CashMovementRepository;
class RoleGuard;
class SupplierPaymentDialog;
class SupplierTransactionsModel;

// One supplier's drawer movements, newest first: loaded at once, then brought up to date 150 ms
// (on the application's clock) after the last of a burst of changes to the movements' box. A
// reload applies the burst's changed movements to the list (a burst of more than
// kMostChangesApplied reads the list again). A reload that fails keeps the last list; a first
// load that fails is an error until `retry`.
class SupplierTransactionsFeed : public QObject {
    Q_OBJECT
public:
    struct Key {
        QString shopId;
        QString supplierId;
        QString supplierName;
        friend bool operator==(const Key &, const Key &) = default;
    };
    static constexpr std::chrono::milliseconds kDebounce{150};
    static constexpr qsizetype kMostChangesApplied = 256;

    SupplierTransactionsFeed(std::shared_ptr<CashMovementRepository> movements, LocalStorageService *store, Clock &clock,
                             Key key, QObject *parent = nullptr);
    ~SupplierTransactionsFeed() override;

    const Key &key() const { return m_key; }
    bool isLoading() const { return !m_movements && m_error.isEmpty(); }
    const std::optional<QList<CashMovement>> &movements() const { return m_movements; }
    QString errorText() const { return m_error; }
    int loadCount() const { return m_loads; }
    // Drops an error or the list and loads again at once.
    void retry();

    // The supplier's movements among the shop's, newest first; the others are passed over by
    // their stored bytes or judged by their stored fields, and never read whole.
    static QList<CashMovement> load(const CashMovementRepository &movements, const Key &key);

Q_SIGNALS:
    void changed();

private:
    void loadNow(bool first);
    // Applies the movements changed since the last load to the list; false when it can't.
    bool applyChanges();
    void scheduleReload();

    std::shared_ptr<CashMovementRepository> m_repository;
    Clock &m_clock;
    Key m_key;
    std::unique_ptr<BoxWatch> m_watch;
    std::optional<QList<CashMovement>> m_movements;
    QString m_error;
    int m_loads = 0;
    TimerHandle m_pending;
    // Movements written or deleted since the last load, or a whole reload owed instead.
    QSet<QString> m_changed;
    bool m_wholeReload = false;
};

// The drawer movements that concern one supplier, newest first, under a card with its name,
// phone and debt as stored, and a payment to the supplier on account ("إضافة دفعة"). The list
// follows the movements' box and the card follows the supplier's record, so a payment made here
// shows in both at once. Only the shop's owners and managers see it.
class SupplierTransactionRecordsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kLoadError = QStringLiteral("خطأ في تحميل المعاملات");
    static inline const QString kEmptyTitle = QStringLiteral("ما في معاملات مسجّلة");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");

    SupplierTransactionRecordsScreen(SupplierScreensServices services, Supplier supplier, QWidget *parent = nullptr);
    ~SupplierTransactionRecordsScreen() override;

    const Supplier &currentSupplier() const { return m_current; }
    SupplierTransactionsFeed *feed() const { return m_feed; }
    RoleGuard *roleGuard() const { return m_guard; }
    QListView *listView() const { return m_view; }
    QPushButton *addPaymentButton() const { return m_add; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *debtLabel() const { return m_debt; }
    // The movements shown now, in order.
    QList<CashMovement> shownMovements() const;
    // "empty", "loading", "error" or "list": which view the body shows.
    QString bodyState() const;

    // A card's texts, as painted.
    static QString cardTitle(const CashMovement &movement);
    static QString cardAmount(const CashMovement &movement);
    static QString cardTime(const CashMovement &movement);

    SupplierPaymentDialog *_showAddPaymentDialog();
    void _processPayment(QString notes, double amount);

Q_SIGNALS:
    void paymentFinished(bool paid);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildPage(QWidget *parent);
    void _supplierDocStreamProvider();
    void _supplierTransactionsStreamProvider();
    QWidget *_buildSupplierInfoCard(QWidget *parent);
    QWidget *_buildTransactionsList(QWidget *parent);
    QWidget *_buildEmptyState(QWidget *parent);
    void updateCard();
    void showFeed();
    void placeButton();
    QCoro::Task<void> pay(QString notes, double amount);

    SupplierScreensServices m_services;
    Supplier m_current;
    RoleGuard *m_guard = nullptr;
    QPointer<QWidget> m_page;
    QLabel *m_title = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_phone = nullptr;
    QLabel *m_debt = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QListView *m_view = nullptr;
    SupplierTransactionsModel *m_model = nullptr;
    QPushButton *m_add = nullptr;
    SupplierTransactionsFeed *m_feed = nullptr;
    bool m_paying = false;
    std::shared_ptr<ListDeltaStream<Supplier>> m_stream;
    DeltaSubscription m_subscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
