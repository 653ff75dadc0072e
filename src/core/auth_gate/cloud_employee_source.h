#pragma once

#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QPointer>

#include <chrono>
#include <optional>

namespace norvale {

class Clock;
class CloudAuth;
class CloudDatabase;
class CloudShopSource;

// The signed-in account's employee record, in its least form: the owner of the loaded shop is
// "Owner"; an account that reached its shop as an employee has the role of the record the shop
// source found through the token's "shopId" claim, so the token is read once per change. When the
// shop source could not tell (its reads failed, or it serves the local copy), the record is looked
// up here in shops/{shopId}/employees/{uid} by the claim. No record is the answer while signed
// out, without the claim, when the record is missing, inactive or unreadable, and when the lookup
// takes longer than 10 seconds; while the shop or the lookup is on its way the state is loading
// (least rights).
class CloudEmployeeSource final : public CurrentEmployeeSource {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kLookupLimit{10};
    static inline const QString kOwnerRole = QStringLiteral("Owner");
    static inline const QString kShopIdClaim = QStringLiteral("shopId");

    CloudEmployeeSource(CloudAuth &auth, CloudDatabase &database, CloudShopSource &shop, Clock &clock,
                        QObject *parent = nullptr);

    EmployeeState employeeState() const override { return m_state; }

private:
    // What the answer depends on; a shop snapshot that changes none of it (a presence update)
    // starts no new lookup.
    struct Inputs {
        std::optional<QString> uid;
        enum class Ownership { pending, owner, employee, outsider, other } ownership = Ownership::pending;
        QString role;  // for an employee
        friend bool operator==(const Inputs &, const Inputs &) = default;
    };

    Inputs currentInputs() const;
    void evaluate();
    static QCoro::Task<void> lookUp(QPointer<CloudEmployeeSource> self, quint64 generation, QString uid);
    static QCoro::Task<std::optional<QString>> findRole(CloudAuth &auth, CloudDatabase &database, QString uid);
    void publish(EmployeeState state);

    QPointer<CloudAuth> m_auth;
    CloudDatabase &m_database;
    QPointer<CloudShopSource> m_shop;
    Clock &m_clock;
    std::optional<Inputs> m_inputs;
    quint64 m_generation = 0;
    EmployeeState m_state = EmployeeState::noRecord();
};

} // namespace norvale
