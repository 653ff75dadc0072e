/*
 * Flattens cart lines into one entry per serial-tracked unit: a line with three units that have
 * ids gives three entries at the same unit price.
 */
#include "features/sales/application/serial_sale_ops.h"

namespace norvale {

QList<SerialSaleOp> serialSaleOps(const QList<CartItem> &items)
{
    QList<SerialSaleOp> ops;
    for (const CartItem &line : items) {
        if (!line.serialNumbers)
            continue;
        for (const SerialNumber &serial : *line.serialNumbers) {
            if (serial.id && !serial.id->isEmpty())
                ops.append({*serial.id, line.unitPrice(), serial.warrantyMonths});
        }
    }
    return ops;
}

} // namespace norvale
