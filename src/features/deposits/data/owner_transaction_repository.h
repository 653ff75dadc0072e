#pragma once

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/deposits/domain/owner_transaction.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CashDrawerRepository;
class UnifiedArabicIdGenerator;

// The owner's deposits and withdrawals. Each is recorded twice in one saga: its own record (the
// box and the queued add to shops/{shopId}/owner_transactions) and the cash movement of the drawer
// session with the session's running totals, so the list and the drawer's expected cash never
// disagree, on the device or in the cloud.
class OwnerTransactionRepository : public OfflineBaseRepository {
public:
    static inline const QString kBox = QStringLiteral("owner_transactions");
    static inline const QString kCollection = QStringLiteral("owner_transactions");
    static constexpr int kRecentCount = 20;
    static constexpr int kTypeBootstrapLimit = 50;
    static constexpr int kLiveLimit = 100;

    using Stream = ListDeltaStream<OwnerTransaction>;
    using LocalFilter = std::function<QList<OwnerTransaction>(QList<OwnerTransaction>)>;
    using QueryBuilder = std::function<CloudQuery(const CloudQuery &)>;

    OwnerTransactionRepository(CloudAuth *auth, std::shared_ptr<CashDrawerRepository> cash, CloudDatabase &database,
                               LocalStorageService &localStorage, SyncService &sync, UnifiedArabicIdGenerator &ids,
                               RepositoryEnvironment environment = {});

    // Record and movement written together, or neither (the error reaches the caller). The
    // movement's reason is the note, else "Owner deposit" / "Owner withdrawal"; its dollars 0.
    OwnerTransaction recordDeposit(const QString &shopId, const QString &sessionId, const QString &userId,
                                   double amountIqd, double amountInPrimaryCurrency,
                                   const std::optional<QString> &note = std::nullopt);
    OwnerTransaction recordWithdrawal(const QString &shopId, const QString &sessionId, const QString &userId,
                                      double amountIqd, double amountInPrimaryCurrency,
                                      const std::optional<QString> &note = std::nullopt);
    OwnerTransaction _recordTransaction(const QString &shopId, const QString &sessionId, const QString &userId,
                                        double amountIqd, double amountInPrimaryCurrency,
                                        const std::optional<QString> &note, const QString &type);

    // Newest first. The withdrawals and deposits lists hold every record of their type (an empty
    // list is filled with up to 50 from the cloud); the recent list the 20 newest of all.
    std::shared_ptr<Stream> getWithdrawals(const QString &shopId) const;
    std::shared_ptr<Stream> getDeposits(const QString &shopId) const;
    std::shared_ptr<Stream> getRecentTransactions(const QString &shopId) const;

    CloudPath _transactionsCollection(const QString &shopId) const;
    // The reader behind the three lists: the shop's local records through `filter`, filled from
    // `build(collection)` with `bootstrapLimit` when the filtered list is empty, then following
    // that query (at most 100 documents). Records from the cloud are stored, never queued; a
    // record the device holds stands.
    std::shared_ptr<Stream> _getTransactions(const QString &shopId, int bootstrapLimit, LocalFilter filter,
                                             QueryBuilder build) const;

private:
    void storeCloudTransactions(const QString &shopId, const QList<OwnerTransaction> &records) const;

    std::shared_ptr<CashDrawerRepository> m_cash;
    UnifiedArabicIdGenerator &m_ids;
};

extern const Provider<OwnerTransactionRepository> ownerTransactionRepositoryProvider;

} // namespace norvale
