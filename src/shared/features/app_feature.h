#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// The optional parts of the application a shop switches on and off. The stored key of a member,
// in the shop's feature map and everywhere else, is the member's name.
enum class AppFeature {
    wholesalePricing,
    installments,
    debtsAndCredit,
    advancedVariants,
    expiryTracking,
    batchAndSerialTracking,
    unitConversion,
    accountingModule,
    advancedReports,
    taxTracking,
    returnsManagement,
    supplierDebts,
    barcodePrinting,
    gold,
    loyalty,
    onlineStore,
    purchaseOrders,
    inventoryCounts,
    discountManagement,
    compositeProducts,
    electronicPayments,
    depositsAndWithdrawals,
    autoPartsCatalog,
};

QString appFeatureKey(AppFeature feature);
std::optional<AppFeature> appFeatureFromKey(const QString &key);
// Every member in declaration order.
const QList<AppFeature> &allAppFeatures();

} // namespace norvale
