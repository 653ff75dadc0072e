#pragma once

#include "core/providers/provider_container.h"
#include "features/loyalty/application/loyalty_state.h"
#include "features/loyalty/data/loyalty_read_cache.h"
#include "shared/features/employee_role.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class Clock;
class CloudDatabase;
class DocumentSnapshot;
class LocalStorageService;
class QuerySnapshot;
class SagaScope;
class SyncQueue;
class SyncService;

// The shop's loyalty programme for the loyalty screen, the customer hub and the checkout: loads
// the settings and the leading accounts, saves the settings, looks up a client's account, awards
// a sale's points and checks a redemption.
//
// Reads go to the cloud, which stays the source of truth; what it answers is kept in the read
// cache and served from there only when the cloud can't be reached. Every write goes through the
// sync queue, and points change only by increments. An award and a redemption belong to their
// sale: both take the sale's saga, so they land in the sale's commit, under queue ids made from
// the sale id (a repeated award credits once, an abandoned cart costs nothing); a void of the sale
// takes its award back in the void's saga. Every operation catches its failures, logs them and
// answers false or none.
class LoyaltyController final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMembersLimit = 100;
    static constexpr std::chrono::milliseconds kReadLimit{10000};

    struct Services {
        CloudDatabase *database = nullptr;
        SyncService *sync = nullptr;
        SyncQueue *queue = nullptr;
        LocalStorageService *local = nullptr;
        Clock *clock = nullptr;
        // Who saves the settings: only an owner or a manager may.
        QPointer<CurrentShopSource> shop;
        QPointer<CurrentEmployeeSource> employee;
        std::function<std::optional<QString>()> accountId;
    };

    explicit LoyaltyController(Services services, QObject *parent = nullptr);
    ~LoyaltyController() override;

    const LoyaltyState &state() const { return m_state; }
    // Back to the initial state: not loading, no programme, no accounts.
    void build();

    // The programme and the kMembersLimit accounts with the most current points. A failure keeps
    // what is held.
    QCoro::Task<void> loadProgram(QString shopId);
    // Every account of the shop, the whole collection in one read, most current points first; an
    // account that names no client keeps the name of its client on this machine. Throws when the
    // cloud can't be read (offline included): a part of the members is no answer for a report.
    QCoro::Task<QList<LoyaltyAccount>> getAllAccounts(QString shopId);
    // Queues the settings (tiers, the per-transaction cap and the creation time kept from the held
    // programme) and holds them at once. A negative rate, a point value of 0 or less or a minimum
    // below 1 is saved as its default. False for a role other than owner or manager, and on failure.
    QCoro::Task<bool> saveProgram(QString shopId, QString name, double pointsPerDinar, double dinarPerPoint,
                                  int minPointsToRedeem, bool isActive = true);
    QCoro::Task<std::optional<LoyaltyAccount>> getClientAccount(QString shopId, QString clientId);
    // Credits the client's account with `points` (increments of the current and lifetime points)
    // and logs an "earned" transaction: with a sale id under the queue id <saleId>_loyalty_award
    // and the log id <saleId>_earned, so however often one sale's award runs it credits and logs
    // once. In the caller's saga when given (it commits), else in one of its own. A client known
    // to have no account is enrolled by the same write while the held programme is active (the
    // account's id is the client's id, so two tills enrolling him make one account). False, with
    // nothing written, for fewer than 1 point, or a client without an account while the programme
    // is off or while it can't be told whether he has one; false on failure.
    QCoro::Task<bool> awardPoints(QString clientId, int points, std::optional<QString> saleId, QString shopId,
                                  SagaScope *saga = nullptr);
    // An award with its cloud reads done, so a saga stages it without waiting on the network.
    struct PreparedAward {
        QString accountId;
        int points = 0;
        std::optional<QString> saleId;  // none: an award of no sale
        bool awardedBefore = false;     // the sale's award reached the cloud already: nothing to stage
        QString clientId;
        QVariantMap enrolment;  // a first award's new account's fields; empty for a known account
    };
    // The reads of awardPoints: none for fewer than 1 point, a client without an account, or a
    // failure. Writes nothing.
    QCoro::Task<std::optional<PreparedAward>> prepareAward(QString clientId, int points, std::optional<QString> saleId,
                                                           QString shopId);
    // The writes of awardPoints, staged in `saga`; an award made before stages nothing.
    void stageAward(const PreparedAward &award, const QString &shopId, SagaScope &saga);
    // Checks a redemption and answers the points' dinar value; writes nothing. None without a held
    // programme or an account, for fewer points than the minimum, or for more than the account
    // has once this machine's redemptions still in the queue are taken off.
    QCoro::Task<std::optional<double>> redeemPoints(QString clientId, int points, QString shopId);
    // The same check, answering what a cart keeps beside the fixed discount it becomes.
    QCoro::Task<std::optional<LoyaltyRedemption>> reserveRedemption(QString clientId, int points, QString shopId);
    // Takes a reserved redemption from the account in the commit of the sale that used it: the
    // decrement under <saleId>_loyalty_redeem and the "redeemed" log entry <saleId>_redeemed. In
    // the caller's saga when given, else in one of its own. False on failure.
    bool recordRedemption(const LoyaltyRedemption &redemption, const QString &saleId, const QString &shopId,
                          SagaScope *saga = nullptr);

    // Takes a voided sale's award back in the void's saga: the points it earned off the current
    // and lifetime points under <saleId>_loyalty_void, with a "voided" log entry <saleId>_voided.
    // The award is found as this machine noted it, else in the queue, else in the cloud's log
    // (unless a "voided" entry is there already). None found (no award, or offline for an award
    // made on another machine): nothing to take back, true. False on failure.
    QCoro::Task<bool> takeBackAward(QString saleId, QString shopId, SagaScope &saga);
    // Gives a voided sale's redemption back in the void's saga: the points it spent back on the
    // current points and off the redeemed ones under <saleId>_loyalty_redeem_void, with a
    // "redemption_voided" log entry <saleId>_redemption_voided. Found as takeBackAward finds an
    // award: noted here, queued, or the cloud's log entry <saleId>_redeemed. None found: true.
    // False on failure.
    QCoro::Task<bool> giveBackRedemption(QString saleId, QString shopId, SagaScope &saga);

    // The points a balance offers now: what the account holds less this machine's queued redemptions.
    int spendablePoints(const QString &shopId, const LoyaltyAccount &account) const;
    // Whether the role may change the settings.
    static bool mayManageProgram(std::optional<EmployeeRole> role);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(LoyaltyState state);
    // Cloud reads; on "unavailable" or "deadline-exceeded" the cached answer instead (none when
    // nothing is cached); other failures are rethrown.
    QCoro::Task<std::optional<std::optional<LoyaltyReadCache::Document>>> readProgram(QString shopId);
    // The leading accounts; none when the cloud can't be reached (the held ones then stay).
    QCoro::Task<std::optional<QList<LoyaltyAccount>>> readMembers(QString shopId);
    QCoro::Task<std::optional<LoyaltyReadCache::Document>> readAccount(QString shopId, QString clientId);
    // The same, telling apart "no account" (an inner none) from "can't tell": the cloud
    // unreachable and nothing cached (an outer none).
    QCoro::Task<std::optional<std::optional<LoyaltyReadCache::Document>>> lookUpAccount(QString shopId,
                                                                                        QString clientId);
    // The held programme is active: awards then enrol a client without an account.
    bool programIsOn() const;
    // A new account's own fields: the shop, the client with his name and phone from this machine,
    // joined now, at the programme's tier for no points when it has one.
    QVariantMap enrolmentFields(const QString &shopId, const QString &clientId) const;
    // Whether the earned log entry of the sale already reached the cloud; false when it can't be told.
    QCoro::Task<bool> awardReachedCloud(QString shopId, QString saleId);
    // The award a sale earned: as noted here, queued, or in the cloud's log; none when not found.
    QCoro::Task<std::optional<LoyaltyReadCache::Award>> awardOfSale(QString shopId, QString saleId);
    // The redemption a sale recorded, found the same way.
    QCoro::Task<std::optional<LoyaltyReadCache::Award>> redemptionOfSale(QString shopId, QString saleId);
    // A sale's log entry <saleId>_<logSuffix> (its points as a positive number): queued, else in
    // the cloud unless <saleId>_<undoneSuffix> is there too; none when not found.
    QCoro::Task<std::optional<LoyaltyReadCache::Award>> loggedPointsOfSale(QString shopId, QString saleId,
                                                                           QString logSuffix, QString undoneSuffix);
    std::optional<EmployeeRole> currentRole() const;
    // Stages the undoing of a sale's points in a void's saga: the account's increments (and its
    // activity time) under queueId, the sale's note removed with the commit, and the log entry.
    void stageUndoOfSale(SagaScope &saga, const QString &shopId, const QString &accountId, QVariantMap increments,
                         const QString &noteKey, const QString &queueId, const QString &logId,
                         const QVariantMap &logEntry) const;
    void stageRedemption(SagaScope &saga, const LoyaltyRedemption &redemption, const QString &saleId,
                         const QString &shopId) const;

    Services m_services;
    LoyaltyReadCache m_cache;
    LoyaltyState m_state;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<LoyaltyController> loyaltyControllerProvider;

} // namespace norvale
