#pragma once

// A receipt that uses every part of the page: a long line name that wraps, a discounted line, a
// variant, a part payment with the rest on credit, and a shop with every contact line. The
// receipt benches draw it.

#include "features/discounts/domain/discount.h"
#include "receipt_fixtures.h"

namespace norvale::test {

inline Sale busyReceiptSale(int lineCount, double total)
{
    QList<CartItem> lines = receiptLines(lineCount);
    lines[0].name = QStringLiteral("مكيف هواء سبليت انفرتر ١٨ ألف وحدة مع التركيب المجاني والضمان لمدة سنتين");
    lines[1].appliedDiscount =
        Discount::percentage(false, QStringLiteral("عرض"), std::nullopt, QStringLiteral("shop-42"), 10);
    lines[2].variantDisplayName = QStringLiteral("أزرق · XL");
    Sale sale = receiptSale(lines, total, 5000);
    sale.paymentMethods = {entryOf(QStringLiteral("cash"), 5000), entryOf(QStringLiteral("credit"), total - 5000)};
    return sale;
}

inline Shop busyReceiptShop()
{
    Shop shop = receiptShop();
    shop.email = QStringLiteral("info@alnoor.example");
    shop.whatsapp = QStringLiteral("07713334444");
    return shop;
}

} // namespace norvale::test
