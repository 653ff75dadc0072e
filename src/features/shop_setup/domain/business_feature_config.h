#pragma once

#include "features/shop_setup/domain/business_type.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace norvale {

// The preferred layout of the point of sale's product area.
enum class POS_Layout { grid, list };

// What each business type brings along. Of its columns only `variantsEnabled` is read elsewhere:
// inventory, purchasing and the storefront's product page offer product variants by it.
struct BusinessFeatureConfig {
    BusinessType businessType = BusinessType::other;
    bool variantsEnabled = false;
    POS_Layout posLayout = POS_Layout::grid;
    QStringList defaultCategories;
    QStringList defaultReports;  // report ids

    // The type's row; retail and other share one general row, which carries the type asked for.
    static BusinessFeatureConfig forBusinessType(BusinessType type);

    friend bool operator==(const BusinessFeatureConfig &, const BusinessFeatureConfig &) = default;
};

// A shop's feature switches when its cloud document arrives: a cloud document without switches
// keeps the ones kept locally (a shop set up or edited offline, or switches that never reached
// the cloud); otherwise the cloud's switches stand, even where they differ.
QMap<QString, bool> resolvePreservedShopFeatures(const QMap<QString, bool> &localFeatures,
                                                 const QMap<QString, bool> &remoteFeatures);
// True exactly when the local switches are to be written to a cloud document that has none:
// the cloud map is empty and the local one is not (switches that are all off still count).
bool shouldUploadLegacyFeatures(const QMap<QString, bool> &localFeatures, const QMap<QString, bool> &remoteFeatures);

} // namespace norvale
