#pragma once

#include "features/admin/domain/admin_shop_summary.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// What the administration dashboard shows. Immutable in use: every change is a copyWith.
struct SuperAdminState {
    bool isLoading = false;
    QList<AdminShopSummary> shops;
    QList<QVariantMap> auditLog;
    std::optional<QString> togglingFeatureShopId;  // the shop whose feature change or mirror rebuild runs
    QMap<QString, QList<QVariantMap>> shopLogs;    // the last loaded app logs per shop
    std::optional<QString> successMessage;
    std::optional<QString> error;
    int unreadableShops = 0;  // shop documents of the last load that could not be read

    int totalShops() const { return int(shops.size()); }

    // A field left empty keeps its value; a set clear flag empties its field and wins over a
    // value given for it in the same change.
    struct Changes {
        std::optional<bool> isLoading;
        std::optional<QList<AdminShopSummary>> shops;
        std::optional<QList<QVariantMap>> auditLog;
        std::optional<QString> togglingFeatureShopId;
        std::optional<QMap<QString, QList<QVariantMap>>> shopLogs;
        std::optional<QString> successMessage;
        std::optional<QString> error;
        std::optional<int> unreadableShops;
        bool clearToggling = false;
        bool clearSuccess = false;
        bool clearError = false;
    };
    SuperAdminState copyWith(const Changes &changes) const;
};

} // namespace norvale
