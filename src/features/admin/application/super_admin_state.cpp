/*
 * Applies a partial change to the dashboard's state by copying the whole state and overwriting
 * just the fields the change supplies.
 */
#include "features/admin/application/super_admin_state.h"

namespace norvale {

SuperAdminState SuperAdminState::copyWith(const Changes &c) const
{
    SuperAdminState next = *this;
    if (c.isLoading)
        next.isLoading = *c.isLoading;
    if (c.shops)
        next.shops = *c.shops;
    if (c.auditLog)
        next.auditLog = *c.auditLog;
    // Assigned as an optional, not unwrapped; an empty one means "keep", which is why emptying
    // needs a flag of its own.
    if (c.togglingFeatureShopId)
        next.togglingFeatureShopId = c.togglingFeatureShopId;
    if (c.shopLogs)
        next.shopLogs = *c.shopLogs;
    if (c.successMessage)
        next.successMessage = c.successMessage;
    if (c.error)
        next.error = c.error;
    if (c.unreadableShops)
        next.unreadableShops = *c.unreadableShops;
    // The resets must stay below the assignments, since this order makes a flag win.
    if (c.clearToggling)
        next.togglingFeatureShopId.reset();
    if (c.clearSuccess)
        next.successMessage.reset();
    if (c.clearError)
        next.error.reset();
    return next;
}

} // namespace norvale
