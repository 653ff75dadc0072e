#pragma once

#include "core/providers/provider_container.h"
#include "shared/features/access_sources.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace norvale {

// Whether the signed-in account may void sales and take returns in the current shop: its owner
// (the account the shop names as owner) or a manager. Read anew at every call, so it follows the
// shop, the employee record and the sign-in as they change; while any of them is not known it is
// false.
class CanProcessReturns {
public:
    struct Sources {
        QPointer<CurrentShopSource> shop;
        QPointer<CurrentEmployeeSource> employee;
        // The signed-in account's id; none while nobody is signed in.
        std::function<std::optional<QString>()> accountId;
    };

    explicit CanProcessReturns(Sources sources) : m_sources(std::move(sources)) {}

    bool value() const;

    // The rule itself: the role resolved from the employee record, the account and the shop (an
    // account without a record is the owner only when the shop names it as its owner) is owner or
    // manager.
    static bool decide(const EmployeeState &employee, const std::optional<QString> &accountId, const ShopState &shop);

private:
    Sources m_sources;
};

// Over the container's shop controller, the account's employee record and sign-in.
extern const Provider<CanProcessReturns> canProcessReturnsProvider;

} // namespace norvale
