/*
 * Gives a product without an id the empty string as its id.
 */
#include "features/barcode_printing/domain/barcode_print_item.h"

namespace norvale {

QString BarcodePrintItem::productId() const
{
    return product.id.value_or(QString());
}

} // namespace norvale
