#pragma once

#include "features/pos/domain/cart_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// One serial-tracked unit a sale marks sold: the unit's record id, the line's unit price and the
// unit's own warranty months.
struct SerialSaleOp {
    QString serialId;
    double salePrice = 0;
    std::optional<int> warrantyMonths;

    friend bool operator==(const SerialSaleOp &, const SerialSaleOp &) = default;
};

// The units the sold lines carry, line by line and unit by unit in order. A unit without a record
// id names nothing that could be marked and is left out.
QList<SerialSaleOp> serialSaleOps(const QList<CartItem> &items);

} // namespace norvale
