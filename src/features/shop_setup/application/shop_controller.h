#pragma once

#include "core/data/doc_delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/employees/domain/employee.h"
#include "features/shop_setup/domain/shop.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class Clock;
class CloudAuth;
class EmployeeRepository;
class ListenerRegistration;
class PreferencesStore;
class ShopRepository;
struct CloudUser;

// The signed-in account's shop for the whole application. It is found once per account: the
// account's own shop (local copy first), a shop that names the account as its owner, or the shop
// of the account's active employee record; then the shop document is followed and the state kept
// in step. It follows the sign-in client: another account starts the search again, a sign-out
// leaves no shop.
//
// Only a definite answer is "no shop": when a read on the way could not find out (the cloud out
// of reach with nothing local, a time-out, a refusal), the state is an error, so the gates offer
// a retry instead of registering a new shop over one that exists. An employee keeps the shop only
// while the record stays active: a dismissal seen in the cloud takes the shop away at once, and
// reinstating gives it back.
class ShopController final : public CurrentShopSource {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kOwnShopLimit{5};
    static constexpr std::chrono::seconds kOwnerQueryLimit{8};
    static constexpr std::chrono::seconds kEmployeeShopLimit{5};
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNotAllowed = QStringLiteral("المستخدم غير مصرح له بإنشاء متجر.");
    static inline const QString kDefaultOwnerName = QStringLiteral("مالك المتجر");

    enum class Status { loading, data, error };
    struct State {
        Status status = Status::loading;
        std::optional<Shop> shop;  // with data only; none: no shop
        QString error;             // with error only

        static State loading() { return {}; }
        static State data(std::optional<Shop> shop) { return {Status::data, std::move(shop), {}}; }
        static State failed(QString error) { return {Status::error, std::nullopt, std::move(error)}; }
    };

    // How the account reached the shop it holds.
    enum class Standing { none, owner, employee };

    struct Services {
        std::shared_ptr<ShopRepository> shops;
        std::shared_ptr<EmployeeRepository> employees;
        CloudAuth *auth = nullptr;
        Clock *clock = nullptr;                   // null: the system clock
        PreferencesStore *preferences = nullptr;  // null: no "user_has_shop_" flag is kept
    };

    explicit ShopController(Services services, QObject *parent = nullptr);
    ~ShopController() override;

    const State &state() const { return m_state; }
    ShopState shopState() const override;
    // The account whose shop the state describes; nothing while signed out.
    const std::optional<QString> &accountId() const { return m_accountId; }
    Standing standing() const { return m_standing; }
    // The active record through which an employee holds the shop.
    const std::optional<Employee> &employee() const { return m_employee; }
    bool isDisposed() const { return m_disposed; }

    // Starts the search again from the beginning (a retry after a failure, a shop just created).
    void reload() override;

    // The new shop of the signed-in account, stored at once and queued for the cloud; it becomes
    // the state. An empty feature map gets the online store, barcode printing and discounts.
    QCoro::Task<bool> createShop(BusinessType businessType, std::optional<QString> phone, QMap<QString, bool> features,
                                 QString name, std::optional<QString> slug);
    QCoro::Task<bool> setAllowNegativeStock(bool value);
    QCoro::Task<void> updateShopFeatures(QMap<QString, bool> features);
    // Stops following the shop; no state changes after it.
    void dispose();

    // The shop's feature switches as they stand after a cloud copy arrives: the held switches
    // where the cloud copy has none.
    static QMap<QString, bool> mergedFeatures(const std::optional<Shop> &current, const Shop &incoming);
    // Whether a cloud copy changes anything the screens show: the update time, name, type, logo,
    // address, currency, negative-stock switch or a feature switch.
    static bool changesState(const Shop &current, const Shop &incoming);

Q_SIGNALS:
    void stateChanged();

private:
    void onAccount(const std::optional<CloudUser> &user);
    void restart();
    static QCoro::Task<void> load(QPointer<ShopController> self, quint64 generation, QString uid);
    void follow(const QString &shopId);
    void onStreamed(const std::optional<Shop> &shop);
    void followRecord(const Employee &employee);
    void onRecord(const std::optional<Employee> &record);
    QCoro::Task<void> reachEmployeeShop(quint64 generation, Employee employee);
    void stopFollowing();
    void setState(State state, Standing standing);
    void setState(State state) { setState(std::move(state), m_standing); }
    void announce(const QString &shopId, const QString &uid, const QString &role);

    Services m_services;
    Clock &m_clock;
    std::optional<QString> m_accountId;
    bool m_accountSeen = false;
    // Bumped at every new account, reload and dispose: an answer of an earlier search is dropped.
    quint64 m_generation = 0;
    std::shared_ptr<DocDeltaStream<Shop>> m_stream;
    DeltaSubscription m_subscription;
    std::unique_ptr<ListenerRegistration> m_recordListener;
    State m_state;
    Standing m_standing = Standing::none;
    std::optional<Employee> m_employee;
    bool m_disposed = false;
};

// The container's preferences store, or null when it has none.
std::shared_ptr<PreferencesStore> optionalPreferences(ProviderContainer &container);

// One controller per container over its shop and employee repositories, the sign-in client, the
// clock and the preferences store.
extern const Provider<ShopController> shopControllerProvider;

} // namespace norvale
