#include "features/pos/presentation/widgets/pos_palette.h"

namespace norvale {

QColor PosPalette::onTint(const QColor &role) const
{
    // The tint is the role at a sixth of its strength over the card.
    const QColor base = card();
    const double a = 40.0 / 255.0;
    const QColor tint = QColor::fromRgbF(float(base.redF() + (role.redF() - base.redF()) * a),
                                         float(base.greenF() + (role.greenF() - base.greenF()) * a),
                                         float(base.blueF() + (role.blueF() - base.blueF()) * a));
    return readableOn(role, tint);
}

} // namespace norvale
