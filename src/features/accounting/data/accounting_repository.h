#pragma once

#include "core/base/keyed_lock.h"
#include "core/cloud/cloud_path.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/accounting/domain/account.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace norvale {

// The shop's editable chart of accounts, offline first. The chart lives in the local box
// "accounts" (keys <shop id>_<code>); a load answers from it and, online, refreshes it from
// shops/{shop}/accounts first. A chart that is really empty (the cloud says so and nothing of it
// waits in the queue) is seeded with the 25 default accounts: written to the box with their
// queue records in one commit, one cloud batch, each document under its code, so a second seed
// from this or another machine rewrites the same 25 documents.
class AccountingRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("accounts");
    static inline const QString kBox = QStringLiteral("accounts");
    static inline const QString kLoadFailed = QStringLiteral("تعذر تحميل دليل الحسابات");
    static inline const QString kOfflineEmpty =
        QStringLiteral("دليل الحسابات غير محفوظ على هذا الجهاز بعد. اتصل بالإنترنت وأعد المحاولة");

    AccountingRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                         RepositoryEnvironment environment = {});

    // The shop's chart by code (as text). Throws AppError with an Arabic message when it can't be
    // read: the cloud read failed or a document is unreadable while this machine holds no copy,
    // or offline with no copy here. The defaults are never handed out as a chart that was not read.
    // One load (and so one seed) runs at a time per shop.
    QCoro::Task<QList<Account>> loadAccounts(QString shopId) const;

    // The chart as this machine's box holds it, by code; an entry that can't be read is left out.
    QList<Account> localAccounts(const QString &shopId) const;

private:
    // Writes the accounts to the box and queues them as one batch, in one commit; the box's
    // other entries of the shop go. Throws when the commit fails (nothing is written then).
    void _seedDefaults(const QString &shopId, const QList<Account> &accounts) const;
    // Keeps the cloud's chart in the box, except the documents with changes still queued here.
    void mergeRemote(const QString &shopId, const QList<Account> &remote) const;
    CloudPath accountsCollection(const QString &shopId) const;

    mutable KeyedLock m_loads;
};

extern const Provider<AccountingRepository> accountingRepositoryProvider;

} // namespace norvale
