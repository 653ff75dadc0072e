#pragma once

#include "features/products/presentation/widgets/variant_cell_style.h"

#include <QLabel>

namespace norvale {

// A tier price of a simple product, or "مثل بيع المفرد" when the tier has no price of its own
// (none, 0, or the retail price itself).
class PriceWithFallback : public QLabel {
    Q_OBJECT
public:
    static inline const QString kFallback = QStringLiteral("مثل بيع المفرد");

    // The caller's fallback label is not shown: the text is always kFallback.
    PriceWithFallback(double price, double retailPrice, QString currency = QStringLiteral("د.ع"),
                      QString fallbackLabel = kFallback, CellStyle style = {}, QWidget *parent = nullptr);

    static CellDisplay display(double price, double retailPrice, const QString &currency, const CellStyle &style);
};

} // namespace norvale
