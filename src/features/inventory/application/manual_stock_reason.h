#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace norvale {

enum class ManualStockDirection { increase, decrease };

// The reason code a stock change made by hand carries, from its direction, its reason text and
// whether a supplier was named. Only a purchase rewrites the product's cost price and last
// purchase cost, so a customer return, free samples or a count correction entered by hand must
// never read as one.
struct ManualStockReason {
    static inline const QString kExpiredWords = QStringLiteral("انتهاء الصلاحية");
    static inline const QString kExpired = QStringLiteral("expired");
    static inline const QString kDamage = QStringLiteral("damage");

    // The wire text of the code: for a decrease "expired" when the reason holds the expiry words
    // anywhere, else "damage"; for an increase the bulk reason code's wire name by the table in
    // the source, a supplier named making it a purchase whatever the text says.
    static QString reasonCode(ManualStockDirection direction, QStringView reason, bool supplierChosen);
    static bool isPurchase(ManualStockDirection direction, QStringView reason, bool supplierChosen);

    // The preset reasons of the per-product dialog and of the damage form, in display order.
    static const QStringList &dialogDecreaseReasons();
    static const QStringList &dialogIncreaseReasons();
    static const QStringList &formDecreaseReasons();
    static const QStringList &formIncreaseReasons();
};

} // namespace norvale
