#pragma once

#include "core/data/delta_stream.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/deposits/domain/owner_transaction.h"

#include <QCoroTask>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>


namespace norvale {

class FormBottomSheet;
class RoleGuard;

// Where the shop's owner puts money into the drawer or takes it out, and sees the latest of those
// movements. Only the owner is let in; everyone else sees the guard's refusal.
class OwnerTransactionsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إدارة إيداعات وسحوبات المالك");
    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kEmpty = QStringLiteral("ما في معاملات بعد");
    static inline const QString kDeposited = QStringLiteral("✅ انتسجّل الإيداع");
    static inline const QString kWithdrawn = QStringLiteral("✅ انتسجّل السحب");

    OwnerTransactionsScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);
    ~OwnerTransactionsScreen() override;

    RoleGuard *guard() const { return m_guard; }
    // The guarded content's parts, null while the guard refuses.
    QPushButton *depositButton() const { return m_deposit; }
    QPushButton *withdrawalButton() const { return m_withdrawal; }
    QPushButton *showAllButton() const { return m_showAll; }
    // The recent list as shown: each card's title, date line, note and amount.
    QList<QStringList> recentCards() const { return m_cards; }
    // The list's centred text (empty, failure), empty while it shows cards or loads.
    QString listMessage() const { return m_listMessage; }
    bool isListLoading() const;

    void _showDepositDialog();
    void _showWithdrawalDialog();
    FormBottomSheet *_showAllTransactionsSheet(const QString &shopId);

    // Deposits and withdrawals in one list, newest first.
    static QList<OwnerTransaction> joinNewestFirst(const QList<OwnerTransaction> &deposits,
                                                   const QList<OwnerTransaction> &withdrawals);

Q_SIGNALS:
    void recentChanged();

private:
    QWidget *buildContent(QWidget *parent);
    static QCoro::Task<void> openDialog(QPointer<OwnerTransactionsScreen> self, bool isDeposit);
    void followShop();
    void showRecent(const QList<OwnerTransaction> &transactions);
    QWidget *_buildTransactionItem(const OwnerTransaction &transaction, QWidget *parent);
    std::optional<QString> currentShopId() const;
    std::optional<QString> currency() const;

    ProviderContainer &m_container;
    AppAccess m_access;
    RoleGuard *m_guard = nullptr;
    QPointer<QPushButton> m_deposit;
    QPointer<QPushButton> m_withdrawal;
    QPointer<QPushButton> m_showAll;
    QPointer<QStackedWidget> m_listStack;
    QPointer<QLabel> m_message;
    QPointer<QWidget> m_cardsHolder;
    QString m_listMessage;
    QList<QStringList> m_cards;
    QString m_followedShop;
    DeltaSubscription m_recent;
};

} // namespace norvale
