#pragma once

#include "features/sales/domain/sale.h"

#include <QString>

namespace norvale::test {

// A recorded sale of one shop with its id and total: the least a stored sale needs.
inline Sale saleWithTotal(const QString &shopId, const QString &id, double total)
{
    Sale sale;
    sale.id = id;
    sale.shopId = shopId;
    sale.employeeId = QStringLiteral("u1");
    sale.totalInPrimaryCurrency = total;
    return sale;
}

} // namespace norvale::test
