/*
 * Makes the smallest valid-looking data that a receipt can be drawn from, which a test then
 * changes field by field. receiptLines builds on receiptLine, and its list goes into receiptSale
 * together with a total and a paid amount. Those amounts are taken as given and not checked
 * against the lines, so a test that needs them to agree must pass matching numbers. The functions
 * return fresh values and share no state.
 */
#pragma once

// Shops, clients, lines and sales for the receipt page's tests.

#include "features/clients/domain/client.h"
#include "features/pos/domain/cart_item.h"
#include "features/sales/domain/payment_entry.h"
#include "features/sales/domain/sale.h"
#include "features/shop_setup/domain/shop.h"
#include "shared/utils/shop_date_utils.h"

#include <QDateTime>
#include <QList>
#include <QVariantMap>

namespace norvale::test {

inline Shop receiptShop()
{
    Shop shop;
    shop.id = QStringLiteral("shop-42");
    shop.name = QStringLiteral("متجر النور");
    shop.address = QStringLiteral("بغداد - الكرادة");
    shop.phone1 = QStringLiteral("07701112222");
    shop.websiteSlug = QStringLiteral("al-noor");
    return shop;
}

inline Client receiptClient(double debt, const QString &name = QStringLiteral("أحمد علي"))
{
    Client client(QStringLiteral("shop-42"), name);
    client.id = QStringLiteral("client-9");
    client.phoneNumber = QStringLiteral("07809998888");
    client.debtInPrimaryCurrency = debt;
    return client;
}

// The product id is made from the name, so two lines of the same name also share an id.
inline CartItem receiptLine(const QString &name, double unitPrice, double quantity = 1)
{
    CartItem item;
    item.productId = QStringLiteral("p-") + name;
    item.name = name;
    item.pricesIqd = {{QStringLiteral("retail"), unitPrice}};
    item.quantity = quantity;
    item.unit = QStringLiteral("قطعة");
    return item;
}

// One payment in the map form that a sale's paymentMethods holds, for types other than the cash
// entry receiptSale adds.
inline QVariantMap entryOf(const QString &type, double amount)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("amount"), amount}};
}

// A recorded local sale at 23:30 Iraq time on 9 March 2026 (20:30 UTC), so a machine in another
// zone would print another hour or another day.
inline Sale receiptSale(QList<CartItem> items, double total, double paid)
{
    Sale sale;
    sale.id = QStringLiteral("sale-abc123");
    sale.shopId = QStringLiteral("shop-42");
    sale.employeeId = QStringLiteral("emp-1");
    sale.items = std::move(items);
    sale.createdAt = Timestamp::fromDateTime(
        QDateTime(QDate(2026, 3, 9), QTime(23, 30), ShopDateUtils::iraqZone()));
    sale.totalInPrimaryCurrency = total;
    sale.paidInPrimaryCurrency = paid;
    // The due amount stops at zero: 100,000 with 20,000 paid leaves 80,000, and paying more than
    // the total leaves 0.
    sale.dueInPrimaryCurrency = total > paid ? total - paid : 0;
    sale.finalTotalAmount = total;
    // An unpaid sale keeps an empty payment list instead of a cash entry of zero.
    if (paid > 0)
        sale.paymentMethods.append(PaymentEntry::cash(paid).toMap());
    return sale;
}

// `count` lines named "صنف 1" ... at 1,000 each.
inline QList<CartItem> receiptLines(int count)
{
    QList<CartItem> items;
    // Counting starts at 1 to match the names, and a count of 0 gives an empty list.
    for (int i = 1; i <= count; ++i)
        items.append(receiptLine(QStringLiteral("صنف %1").arg(i), 1000));
    return items;
}

} // namespace norvale::test
