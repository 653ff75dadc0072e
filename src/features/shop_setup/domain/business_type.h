#pragma once

#include "shared/features/app_feature.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace norvale {

// The kind of a shop, chosen when the shop is registered. It is stored by its value, which is the
// member's name.
enum class BusinessType {
    autoSpare,
    electricalDevices,
    tools,
    construction,
    furniture,
    grocery,
    pharmacy,
    beauty,
    clothing,
    jewelry,
    toys,
    sports,
    stationery,
    mobileShop,
    retail,
    wholesale,
    socialMedia,
    other,
};

// Every member in declaration order.
const QList<BusinessType> &allBusinessTypes();

// The stored value ("autoSpare", "retail", ...).
QString businessTypeValue(BusinessType type);
QString businessTypeArabicName(BusinessType type);
QString businessTypeDescription(BusinessType type);
QString businessTypeEmoji(BusinessType type);
// The name of the type's icon in the Material Design icon font.
QString businessTypeIcon(BusinessType type);
// The type's accent colour, ARGB.
quint32 businessTypeColor(BusinessType type);
// The features the shop registration pre-ticks for the type, in the order it shows them; a new
// list on each call.
QList<AppFeature> recommendedFeatures(BusinessType type);
// The first member whose stored value equals the text exactly (letter case counts); `other`
// when none does.
BusinessType businessTypeFromValue(QStringView value);

} // namespace norvale
