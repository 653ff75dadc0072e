#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class Clock;
class CloudAuth;
class ConnectivityMonitor;
class EmployeeRepository;
class PreferencesStore;
class ShopRepository;
struct CloudUser;

// Whether the signed-in account has a shop at all, the sign-in gate's question, offline included.
// The per-account flag "user_has_shop_<uid>" is its offline answer and is set whenever a shop is
// found. It follows the sign-in client and decides again for every account.
//
// Only a definite "no shop" is false: when the reads could not find out (the cloud out of reach
// with nothing local, a time-out) and no flag is set, the answer fails, and the gate shows its
// retry screen instead of the registration, which would write over a shop that exists.
class HasShop final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kConnectivityLimit{200};
    static constexpr std::chrono::seconds kOwnShopLimit{15};
    static inline const QString kFlagPrefix = QStringLiteral("user_has_shop_");
    static inline const QString kUndecided = QStringLiteral("صار خطأ — حاول مرة ثانية");

    enum class Status { loading, hasShop, noShop, failed };

    struct Services {
        std::shared_ptr<ShopRepository> shops;
        std::shared_ptr<EmployeeRepository> employees;
        CloudAuth *auth = nullptr;
        ConnectivityMonitor *connectivity = nullptr;  // null: no offline short cut
        // The platform-administrator test; empty: nobody is one.
        std::function<QCoro::Task<bool>()> isSuperAdmin;
        PreferencesStore *preferences = nullptr;  // null: no flags
        Clock *clock = nullptr;                   // null: the system clock
    };

    explicit HasShop(Services services, QObject *parent = nullptr);

    Status status() const { return m_status; }
    // The answer once there is one; none while loading or after a failure.
    std::optional<bool> value() const;
    const QString &error() const { return m_error; }
    // The account the answer is for.
    const std::optional<QString> &accountId() const { return m_accountId; }

    // Sets the account's flag; a store that can't be written costs only the offline answer.
    static void keepFlag(PreferencesStore *preferences, const QString &uid);

    // Decides again (the gate's retry, a shop just created).
    void reload();
    // One decision for the signed-in account; throws AppError(kUndecided) when it can't be made.
    QCoro::Task<bool> evaluate();

Q_SIGNALS:
    void changed();

private:
    void onAccount(const std::optional<CloudUser> &user);
    static QCoro::Task<void> run(QPointer<HasShop> self, quint64 generation);
    QCoro::Task<bool> decide(QString uid);
    QCoro::Task<bool> isOffline();
    std::optional<bool> flag(const QString &uid) const;

    Services m_services;
    Clock &m_clock;
    std::optional<QString> m_accountId;
    bool m_accountSeen = false;
    quint64 m_generation = 0;
    Status m_status = Status::loading;
    QString m_error;
};

// One answer per container over its repositories, sign-in client, connectivity service,
// authentication repository (the administrator test), preferences store and clock.
extern const Provider<HasShop> hasShopProvider;

} // namespace norvale
