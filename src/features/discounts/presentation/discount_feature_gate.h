#pragma once

#include <QString>

class QWidget;

namespace norvale {

class CurrentShopSource;
class FeatureGate;

// The gate both discount screens stand behind: `content` while the shop has discount management
// switched on, else an orange bar titled `title` over the centred "هذه الميزة غير مفعّلة لمتجرك".
FeatureGate *discountManagementGate(CurrentShopSource *shop, QWidget *content, const QString &title,
                                    const QString &icon, QWidget *parent);

} // namespace norvale
