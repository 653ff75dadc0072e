#pragma once

#include "shared/features/access_rules.h"
#include "shared/features/access_sources.h"

#include <QString>

#include <optional>

namespace norvale {

// Who may see and change what in the catalogue's screens: one rule for the list, the detail
// screen, the form and the entry screens. The role comes from the shared resolution (an account
// without a record is the owner only when it owns the shop), read as the employees' screens read
// it (trimmed, any letter case); beside owner, manager and cashier it knows the inventory
// manager, whom the shared rule counts as a cashier. While the record loads or after it failed
// to load the role is unknown, and unknown has the least rights.
class CatalogueAccess {
public:
    enum class Role { owner, manager, inventoryManager, cashier, unknown };

    CatalogueAccess() = default;
    explicit CatalogueAccess(Role role, bool recordLoading = false) : m_role(role), m_loading(recordLoading) {}

    static CatalogueAccess resolve(const EmployeeState &employee, const std::optional<QString> &accountId,
                                   const ShopState &shop);
    // The same, read from the sources at hand (none counts as loading).
    static CatalogueAccess current(const CurrentEmployeeSource *employee, const SignedInAccountSource *account,
                                   const CurrentShopSource *shop);

    Role role() const { return m_role; }
    bool isRoleKnown() const { return m_role != Role::unknown; }
    // The employee record is still loading (the role is unknown until it has).
    bool isLoading() const { return m_loading; }

    // Cost figures: the list's cost columns and stock value, last purchase costs, the detail's
    // cost, a bundle's cost and margin, the spreadsheet export.
    bool seesCostFigures() const;
    // The detail screen's profit card.
    bool seesProfit() const { return m_role == Role::owner; }
    // Typing a cost on the product form, with the add-mode cost check on.
    bool typesCost() const { return m_role == Role::owner || m_role == Role::manager; }
    // Edit mode, price edits, the edit form, deletion, variant and bundle writes.
    bool changesCatalogue() const { return seesCostFigures(); }
    // Bulk, spreadsheet and barcode entry: wait while the record loads, then allow or refuse.
    AccessDecision bulkEntry() const;
    // Adding one product through the form: everyone.
    bool addsProduct() const { return true; }

    friend bool operator==(const CatalogueAccess &, const CatalogueAccess &) = default;

private:
    Role m_role = Role::unknown;
    bool m_loading = true;
};

} // namespace norvale
