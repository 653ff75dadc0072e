#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace norvale {

// One switch of the feature gate: what it is called, what it does and where the owner finds it
// once it is on.
struct OptionalFeatureTile {
    QString id;
    QString icon;          // Material icon name
    quint32 color = 0;     // accent, ARGB
    QString title;
    QString description;
    QString whereToFind;   // the tile's own line
    QString messagePlace;  // the place the switch-on message names; empty: none
    bool isBeta = false;
    bool isComingSoon = false;
};

struct OptionalFeatureGroup {
    QString title;
    QString icon;
    QList<OptionalFeatureTile> tiles;
};

// The shop's optional features, in the gate's order. The gold switch is offered to jewelry shops
// only and the parts catalogue to auto-spare shops only.
QStringList visibleOptionalFeatureIds(bool isJewelry, bool isAutoSpare);

// The gate's groups and tiles for a shop of that kind, in screen order.
QList<OptionalFeatureGroup> optionalFeatureGroups(bool isJewelry, bool isAutoSpare);

} // namespace norvale
