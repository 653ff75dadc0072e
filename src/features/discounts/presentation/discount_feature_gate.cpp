/*
 * Builds the replacement view for a shop without discount management, a title bar over a centred
 * notice, and hands it with the real content to a FeatureGate that chooses between them.
 */
#include "features/discounts/presentation/discount_feature_gate.h"

#include "shared/features/feature_gate.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

FeatureGate *discountManagementGate(CurrentShopSource *shop, QWidget *content, const QString &title,
                                    const QString &icon, QWidget *parent)
{
    auto *fallback = new QWidget(parent);
    auto *column = new QVBoxLayout(fallback);
    column->setContentsMargins(0, 0, 0, 0);
    TavoControlPanel::Settings header;
    header.title = title;
    header.icon = icon;
    header.background = QColor(0xFF, 0x98, 0x00);
    column->addWidget(new TavoControlPanel(header, fallback));
    auto *off = new QLabel(u"هذه الميزة غير مفعّلة لمتجرك"_s, fallback);
    off->setObjectName(u"featureOffText"_s);
    off->setAlignment(Qt::AlignCenter);
    off->setWordWrap(true);
    off->setStyleSheet(u"font-size:16px; color:#616161;"_s);
    // The stretch gives the notice all the height below the bar, which centres it in the free
    // space.
    column->addWidget(off, 1);
    // Both views exist from the start, so the content is already built while the notice is shown.
    return new FeatureGate(shop, AppFeature::discountManagement, content, fallback, false, parent);
}

} // namespace norvale
