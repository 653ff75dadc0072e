#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class LocalStorageService;

// What the loyalty operations last read from the cloud, in the local box "loyalty_cache": the
// programme and each account looked up by client. Written only from cloud
// answers and read only when the cloud can't be reached, so the cloud stays the source of truth
// and a client looked up once can still earn and redeem on a sale made offline. Keys:
// <shopId>_program, <shopId>_client_<clientId>; and the awards of sales made here (below).
class LoyaltyReadCache {
public:
    static inline const QString kBox = QStringLiteral("loyalty_cache");

    // A document as the cloud gave it: its id and its data.
    struct Document {
        QString id;
        QVariantMap data;
    };

    explicit LoyaltyReadCache(LocalStorageService &local) : m_local(local) {}

    // None when the cloud has no programme (or the last answer said so): storeProgram(none)
    // remembers that answer as well.
    std::optional<std::optional<Document>> program(const QString &shopId) const;
    void storeProgram(const QString &shopId, const std::optional<Document> &program);

    // Outer none: never looked up; inner none: the cloud said the client has no account.
    std::optional<std::optional<Document>> account(const QString &shopId, const QString &clientId) const;
    void storeAccount(const QString &shopId, const QString &clientId, const std::optional<Document> &account);

    // A sale's award as this machine made it (key <shopId>_award_<saleId>), so that a void of the
    // sale can take the points back offline too. Written in the award's commit, removed in the
    // void's.
    struct Award {
        QString accountId;
        int points = 0;
    };
    static QString awardKey(const QString &shopId, const QString &saleId);
    static QVariantMap awardValue(const Award &award);
    std::optional<Award> award(const QString &shopId, const QString &saleId) const;
    // A sale's redemption as this machine recorded it (key <shopId>_redemption_<saleId>, the
    // award's shape with the points spent), so that a void gives them back offline too.
    static QString redemptionKey(const QString &shopId, const QString &saleId);
    std::optional<Award> redemption(const QString &shopId, const QString &saleId) const;

private:
    std::optional<Award> pointsAt(const QString &key) const;
    std::optional<QVariant> read(const QString &key) const;
    void write(const QString &key, const QVariant &value);

    LocalStorageService &m_local;
};

} // namespace norvale
