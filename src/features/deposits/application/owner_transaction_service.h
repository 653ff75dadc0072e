#pragma once

#include "core/data/delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/deposits/data/owner_transaction_repository.h"
#include "features/deposits/domain/owner_transaction.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class CashDrawerRepository;
class CloudAuth;

// The owner's deposits and withdrawals: only the shop's owner records them, into the shop's open
// drawer session.
class OwnerTransactionService {
public:
    static inline const QString kNotSignedIn = QStringLiteral("المستخدم غير مسجل الدخول");
    static inline const QString kOwnerOnly = QStringLiteral("هذي العملية للمالك فقط");
    static inline const QString kNoSession = QStringLiteral("ما في جلسة كاشير مفتوحة");

    using Stream = DeltaChannel<QList<OwnerTransaction>>;

    struct Services {
        std::shared_ptr<OwnerTransactionRepository> repository;
        // The authentication repository's sign-in.
        CloudAuth *auth = nullptr;
        std::shared_ptr<CashDrawerRepository> cash;
        QPointer<CurrentShopSource> shop;
        QPointer<CurrentEmployeeSource> employee;
    };

    explicit OwnerTransactionService(Services services);

    // Refuse, writing nothing, in this order: nobody signed in (kNotSignedIn); an account whose
    // resolved role in the shop is not owner, a role still loading or unknown included
    // (kOwnerOnly); no open session of the shop (kNoSession). The amount is the dialog's to check.
    QCoro::Task<void> recordDeposit(QString shopId, double amountIqd, double amountInPrimaryCurrency,
                                    std::optional<QString> note);
    QCoro::Task<void> recordWithdrawal(QString shopId, double amountIqd, double amountInPrimaryCurrency,
                                       std::optional<QString> note);

    // The repository's lists; while nobody is signed in, one empty list and nothing after it.
    std::shared_ptr<Stream> watchWithdrawals(const QString &shopId) const;
    std::shared_ptr<Stream> watchDeposits(const QString &shopId) const;
    std::shared_ptr<Stream> watchRecentTransactions(const QString &shopId) const;

private:
    QCoro::Task<void> record(QString shopId, double amountIqd, double amountInPrimaryCurrency,
                             std::optional<QString> note, QString type);
    std::shared_ptr<Stream> watch(std::shared_ptr<OwnerTransactionRepository::Stream> (
                                      OwnerTransactionRepository::*list)(const QString &) const,
                                  const QString &shopId) const;

    Services m_services;
};

extern const Provider<OwnerTransactionService> ownerTransactionServiceProvider;
// One stream per shop id, held while the container lives.
extern const ProviderFamily<OwnerTransactionService::Stream, QString> withdrawalsProvider;
extern const ProviderFamily<OwnerTransactionService::Stream, QString> depositsProvider;
extern const ProviderFamily<OwnerTransactionService::Stream, QString> recentTransactionsProvider;

} // namespace norvale
