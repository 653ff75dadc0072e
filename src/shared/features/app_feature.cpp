/*
 * Translates between features and their stored keys through one table, which also supplies the
 * list of all features. Lookups walk the table from the top and compare exactly, so a key in other
 * letter case is not found.
 */
#include "shared/features/app_feature.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Keep the rows in the enum's order, because allAppFeatures returns them as they stand. The size
// must match the rows: a larger one compiles, but fills the rest with the first feature and an
// empty key.
const std::array<std::pair<AppFeature, QStringView>, 23> kKeys = {{
    {AppFeature::wholesalePricing, u"wholesalePricing"},
    {AppFeature::installments, u"installments"},
    {AppFeature::debtsAndCredit, u"debtsAndCredit"},
    {AppFeature::advancedVariants, u"advancedVariants"},
    {AppFeature::expiryTracking, u"expiryTracking"},
    {AppFeature::batchAndSerialTracking, u"batchAndSerialTracking"},
    {AppFeature::unitConversion, u"unitConversion"},
    {AppFeature::accountingModule, u"accountingModule"},
    {AppFeature::advancedReports, u"advancedReports"},
    {AppFeature::taxTracking, u"taxTracking"},
    {AppFeature::returnsManagement, u"returnsManagement"},
    {AppFeature::supplierDebts, u"supplierDebts"},
    {AppFeature::barcodePrinting, u"barcodePrinting"},
    {AppFeature::gold, u"gold"},
    {AppFeature::loyalty, u"loyalty"},
    {AppFeature::onlineStore, u"onlineStore"},
    {AppFeature::purchaseOrders, u"purchaseOrders"},
    {AppFeature::inventoryCounts, u"inventoryCounts"},
    {AppFeature::discountManagement, u"discountManagement"},
    {AppFeature::compositeProducts, u"compositeProducts"},
    {AppFeature::electronicPayments, u"electronicPayments"},
    {AppFeature::depositsAndWithdrawals, u"depositsAndWithdrawals"},
    {AppFeature::autoPartsCatalog, u"autoPartsCatalog"},
}};

} // namespace

QString appFeatureKey(AppFeature feature)
{
    for (const auto &[f, key] : kKeys)
        if (f == feature)
            return key.toString();
    // Reached only for a value without a row, such as a member added to the enum alone.
    return QString();
}

std::optional<AppFeature> appFeatureFromKey(const QString &key)
{
    for (const auto &[f, k] : kKeys)
        if (k == key)
            return f;
    return std::nullopt;
}

const QList<AppFeature> &allAppFeatures()
{
    // Built on the first call and kept, so the returned reference stays valid between calls.
    static const QList<AppFeature> all = [] {
        QList<AppFeature> list;
        for (const auto &entry : kKeys)
            list << entry.first;
        return list;
    }();
    return all;
}

} // namespace norvale
