#pragma once

#include "core/cloud/document_snapshot.h"
#include "features/employees/domain/employee.h"
#include "features/shop_setup/domain/shop.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class Clock;
class CloudAuth;
class CloudDatabase;
class CloudError;
class ListenerRegistration;
class LocalStorageService;
struct CloudUser;

// The signed-in account's shop, kept live. An owner's shop is the document shops/{uid} (a shop's
// id is its owner's account id). An account without that document reaches a shop as an employee:
// its ID token names the shop in a text "shopId" claim, and the record
// shops/{claim}/employees/{uid} must exist and be active ("isActive" not false); the shop is then
// shops/{claim}, followed live together with the record, so a dismissed employee loses the shop.
// Otherwise, and while nobody is signed in, there is no shop.
//
// While the first reads run the state is loading. A read that fails makes it failed, never none:
// only a definite answer offers the registration of a new shop. An unreachable cloud falls back to
// the shop the local store keeps for the account (or, for an employee, for the claim's shop when
// the local employee record is active). A token that can't be read counts as no claim; it is read
// only when shops/{uid} does not exist, so it never costs an owner the shop. Once the cloud has
// answered, a later failure keeps the answer: listeners deliver again when the cloud can be read.
class CloudShopSource final : public CurrentShopSource {
    Q_OBJECT
public:
    // How long the token read may take before the account counts as having no claim.
    static constexpr std::chrono::seconds kTokenLimit{10};
    static inline const QString kShopIdClaim = QStringLiteral("shopId");

    // How the account stands to the shop, as far as this source found out.
    enum class Standing {
        unknown,   // still reading, a read failed, or the shop came from the local store
        owner,     // the shop is shops/{uid}
        employee,  // the shop was reached through the claim and an active employee record
        outsider,  // the cloud answered: no shop of its own and none as an employee
    };

    // `storage` may be null: there is then no offline fallback.
    CloudShopSource(CloudAuth &auth, CloudDatabase &database, LocalStorageService *storage, QObject *parent = nullptr);
    // `clock` times the token read.
    CloudShopSource(CloudAuth &auth, CloudDatabase &database, LocalStorageService *storage, Clock &clock,
                    QObject *parent = nullptr);
    ~CloudShopSource() override;

    ShopState shopState() const override { return m_state; }
    // The account whose shop the state describes; nothing while signed out.
    const std::optional<QString> &accountId() const { return m_accountId; }
    // The whole record of the loaded shop.
    const std::optional<Shop> &shop() const { return m_shop; }
    Standing standing() const { return m_standing; }
    // The active employee record through which the account reached the shop (standing employee).
    const std::optional<Employee> &employee() const { return m_employee; }

    // Reads the shop again from the start (the main screen's retry after a failure).
    void reload();

private:
    // What one read has told so far.
    enum class Fact {
        pending,      // no answer yet
        present,      // the document is there (for the record: and active)
        absent,       // the document is missing (for the record: or inactive; for the claim: none)
        unreadable,   // refused, or data of the wrong shape
        unreachable,  // the cloud could not be reached before the first answer
    };

    void follow(const std::optional<CloudUser> &user);
    void restart();
    void stopEmployeeRoute();
    void startEmployeeRoute();
    static QCoro::Task<void> readClaim(QPointer<CloudShopSource> self, quint64 generation);
    void onClaim(quint64 generation, std::optional<QString> shopId);
    void onOwnerSnapshot(const DocumentSnapshot &document);
    void onRecordSnapshot(const DocumentSnapshot &document);
    void onEmployeeShopSnapshot(const DocumentSnapshot &document);
    static void takeError(Fact &fact, const CloudError &error, const char *what);
    void settle();
    void settleByClaimCopy();
    std::optional<Shop> localShopOf(const QString &key) const;
    bool localRecordIsActive(const QString &shopId) const;
    void publish(ShopState state, std::optional<Shop> shop, Standing standing,
                 std::optional<Employee> employee = std::nullopt);

    QPointer<CloudAuth> m_auth;
    CloudDatabase &m_database;
    QPointer<LocalStorageService> m_storage;
    Clock &m_clock;
    std::optional<QString> m_accountId;
    // Bumped at every new account, reload and end of the employee route: a token read of an
    // earlier one is dropped.
    quint64 m_generation = 0;

    std::unique_ptr<ListenerRegistration> m_ownerListener;
    Fact m_ownerFact = Fact::pending;
    std::optional<Shop> m_ownerShop;

    bool m_routeStarted = false;
    Fact m_claimFact = Fact::pending;
    QString m_claimShopId;
    std::unique_ptr<ListenerRegistration> m_recordListener;
    Fact m_recordFact = Fact::pending;
    std::optional<Employee> m_activeRecord;
    std::unique_ptr<ListenerRegistration> m_employeeShopListener;
    Fact m_employeeShopFact = Fact::pending;
    std::optional<Shop> m_employeeShop;

    ShopState m_state = ShopState::none();
    std::optional<Shop> m_shop;
    Standing m_standing = Standing::outsider;
    std::optional<Employee> m_employee;
};

} // namespace norvale
