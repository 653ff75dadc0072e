#pragma once

#include "features/shop_setup/domain/business_type.h"

#include <QColor>
#include <QString>

namespace norvale {

// The home page's tip for a kind of shop; the kinds without a tip of their own get the general one.
struct BusinessTip {
    QString emoji;
    QString title;
    QString tipText;
    QColor color;

    static BusinessTip forType(BusinessType type);
};

} // namespace norvale
