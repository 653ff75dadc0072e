#pragma once

#include "core/base/timestamp.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/sales/domain/sale.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace norvale {

class CashAnalyticsPeriodState;
class CashPeriodMovements;
class CurrentSessionStream;
class EmployeeByUserId;
class OnlineSalesSummarySource;
class ProviderContainer;
class SessionMovementsStream;
struct OnlineSalesSummary;

// The open session's dashboard: a scrolling column of eleven cards about the session, its
// balance and the owner's movements, then a period header and the period's sales, payments,
// expenses, returns and online sales. It stores nothing: the cards are rebuilt from the
// container's live values whenever one changes.
class DashboardSummaryTab final : public QWidget {
    Q_OBJECT
public:
    // A sale payment with the sale it belongs to, when the sale could be read.
    struct SaleDetailEntry {
        CashMovement movement;
        std::optional<Sale> sale;
    };
    struct OwnerFigures {
        double deposits = 0;
        double withdrawals = 0;
        double net = 0;
    };
    struct RefundFigures {
        double cash = 0;
        double card = 0;
    };
    struct ExpectedCash {
        double iqd = 0;
        double usd = 0;
    };

    static inline const QString kCurrencySuffix = QStringLiteral(" د.ع");
    static inline const QColor kGreen{0x2E, 0x7D, 0x32};
    static inline const QColor kRed{0xC6, 0x28, 0x28};
    static inline const QColor kGrey{0x75, 0x75, 0x75};
    static inline const QColor kDeepOrange{0xE6, 0x4A, 0x19};

    // `onClose` opens the close dialog; absent for someone who may not close the drawer.
    DashboardSummaryTab(ProviderContainer &container, CashDrawerSession session, std::function<void()> onClose,
                        QWidget *parent = nullptr);
    ~DashboardSummaryTab() override;

    const CashDrawerSession &session() const { return m_session; }
    // The stream brought the session anew (its totals moved).
    void setSession(const CashDrawerSession &session);

    // Whole dinars grouped by thousands, a leading minus, no symbol: 150000 -> "150,000". A value
    // that is no number is 0.
    static QString _formatCurrency(double amount);
    static QString money(double amount) { return _formatCurrency(amount) + kCurrencySuffix; }
    // "yyyy-MM-dd HH:mm" on Iraq's clock.
    static QString _formatDate(const Timestamp &time);
    static QString _getPaymentMethodsText(const QList<QVariantMap> &paymentMethods);
    // Who a client payment came from, as its row's pill shows it.
    static QString clientLabel(const CashMovement &movement);
    static QString saleDetailTitle(const CashMovement &movement, const std::optional<Sale> &sale);
    static OwnerFigures ownerFigures(const QList<CashMovement> &movements);
    static RefundFigures refundFigures(const QList<CashMovement> &movements);
    // The sum of the stored amounts, of one type only when given.
    static double sumOf(const QList<CashMovement> &movements, std::optional<CashMovementType> only = std::nullopt);
    static ExpectedCash expectedCash(const CashDrawerSession &session);
    static bool isOwnerMovement(CashMovementType type);

    // The sale of each movement, in order; a sale that can't be read is none, never a failure.
    QCoro::Task<QList<SaleDetailEntry>> _fetchSalesDetails(QList<CashMovement> movements);

    // The card with the object name, e.g. "salesCard", or null.
    QWidget *card(const QString &name) const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // Builds the cards at once instead of at the next turn of the event loop.
    void rebuildNow();

Q_SIGNALS:
    // The cards were built anew.
    void rebuilt();

private:
    void scheduleRebuild();
    void watch(QObject *source, bool periodList);
    QList<CashMovement> periodList(CashPeriodMovements *list) const;
    QList<CashMovement> ownerMovements() const;

    // Card frame: an object name, a title row (icon, bold title, optional trailing widget).
    QWidget *cardFrame(const QString &name, const QString &icon, const QString &title, QWidget *trailing,
                       QVBoxLayout *&body) const;
    static QWidget *pill(const QString &text, const QColor &color);
    static QWidget *_buildDetailRow(const QString &label, const QString &value, const QColor &color);
    static QWidget *_buildInfoItem(const QString &label, const QString &value, const QString &icon);
    static QWidget *_buildSaleDetailRow(const QString &label, const QString &value);
    static QWidget *divider();
    QWidget *detailsButton(const QString &objectName, const QColor &color, std::function<void()> open) const;
    static QWidget *emptyText(const QString &icon, const QString &text);

    QWidget *_buildSessionInfoCard();
    QWidget *_buildCashBalanceCard();
    QWidget *_buildPeriodHeader();
    QWidget *_buildSalesCard(const QList<CashMovement> &movements);
    QWidget *_buildReturnsCard(const QList<CashMovement> &movements);
    QWidget *_buildClientPaymentsCard(const QList<CashMovement> &movements);
    QWidget *_buildInstallmentPaymentsCard(const QList<CashMovement> &movements);
    QWidget *_buildSupplierPaymentsCard(const QList<CashMovement> &movements);
    QWidget *_buildExpensesCard(const QList<CashMovement> &movements);
    QWidget *_buildOwnerTransactionsCard(const QList<CashMovement> &movements);
    QWidget *_buildOnlineSalesCard();
    QWidget *_buildOnlineSalesCardContent(const OnlineSalesSummary &summary);
    QWidget *_buildSaleDetailCard(const CashMovement &movement, const std::optional<Sale> &sale) const;

    // The details sheets: a bottom sheet of 70 % of the window whose list follows its source.
    void _showSalesDetails(const QList<CashMovement> &movements);
    void _showReturnDetails(const QList<CashMovement> &movements);
    void _showClientPaymentDetails(const QList<CashMovement> &movements);
    void _showSupplierPaymentDetails(const QList<CashMovement> &movements);
    void _showExpenseDetails(const QList<CashMovement> &movements);
    void _showOwnerTransactionDetails(const QList<CashMovement> &movements);
    using RowBuilder = std::function<QWidget *(const CashMovement &movement)>;
    // A live sheet: `source` gives the list now (or none while it has none).
    void showMovementSheet(const QString &objectName, const QString &icon, const QString &title,
                           QList<CashMovement> initial, QObject *source,
                           std::function<std::optional<QList<CashMovement>>()> current, RowBuilder row);
    QWidget *movementRow(const QString &title, const QColor &titleColor, const QStringList &subtitles,
                         QWidget *trailing) const;
    // A row's button that opens another screen.
    QWidget *screenButton(const QString &objectName, const QString &tooltip, const QString &icon,
                          std::function<QWidget *(QWidget *)> build);
    // Closes the sheet, then pushes the screen on the enclosing navigator.
    void pushScreen(QWidget *sheet, std::function<QWidget *(QWidget *)> build);

    ProviderContainer &m_container;
    CashDrawerSession m_session;
    std::function<void()> m_onClose;
    std::shared_ptr<CashAnalyticsPeriodState> m_period;
    std::shared_ptr<SessionMovementsStream> m_movements;
    std::shared_ptr<CashPeriodMovements> m_sales;
    std::shared_ptr<CashPeriodMovements> m_clients;
    std::shared_ptr<CashPeriodMovements> m_installments;
    std::shared_ptr<CashPeriodMovements> m_suppliers;
    std::shared_ptr<CashPeriodMovements> m_expenses;
    std::shared_ptr<CashPeriodMovements> m_refunds;
    std::shared_ptr<EmployeeByUserId> m_opener;
    std::shared_ptr<CurrentSessionStream> m_currentSession;
    std::shared_ptr<OnlineSalesSummarySource> m_online;
    QScrollArea *m_scroll;
    QWidget *m_column = nullptr;
    bool m_rebuildPending = false;
};

} // namespace norvale
