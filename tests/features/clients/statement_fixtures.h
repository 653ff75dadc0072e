/*
 * Supplies fixed sample data built by plain functions that share no state, so a test may change
 * what it gets back. Times go through iraqTime(), which keeps the results independent of the zone
 * of the machine running the tests.
 */
#pragma once

// Clients, shops and rows for the statement's page, PDF and sheet tests.

#include "features/clients/domain/client.h"
#include "features/clients/domain/client_transaction.h"
#include "features/clients/presentation/statement_canvas.h"
#include "shared/utils/shop_date_utils.h"

#include <QDateTime>
#include <QList>

namespace norvale::test {

// The default hour is noon, which is the same calendar day in UTC; tests about day boundaries pass
// an hour close to midnight.
inline QDateTime iraqTime(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), ShopDateUtils::iraqZone());
}

inline Client statementClient(const QString &id, const QString &name = QStringLiteral("أحمد علي"), double debt = 0)
{
    Client c(QStringLiteral("shop-1"), name);
    c.id = id;
    c.debtInPrimaryCurrency = debt;
    c.phoneNumber = QStringLiteral("07701234567");
    c.address = QStringLiteral("بغداد - الكرادة");
    return c;
}

inline StatementShop statementShop()
{
    // Slug, website and logo are not set here; tests about them assign their own.
    StatementShop shop;
    shop.name = QStringLiteral("متجر النور");
    shop.address = QStringLiteral("بغداد - شارع فلسطين");
    shop.phone = QStringLiteral("07800000001");
    shop.whatsapp = QStringLiteral("07800000002");
    shop.email = QStringLiteral("shop@example.com");
    shop.id = QStringLiteral("shop-1");
    return shop;
}

// `count` rows, newest first, alternating sales and payments, balances running up.
inline QList<ClientTransaction> statementRows(int count)
{
    QList<ClientTransaction> rows;
    // Counting down puts the latest date first. For a count of 2: a payment on 3 January with
    // balance 2000, then a sale on 2 January with balance 1000.
    for (int i = count; i >= 1; --i) {
        ClientTransaction row;
        const bool sale = i % 2 == 1;
        row.type = sale ? ClientTransaction::kSale : ClientTransaction::kPayment;
        row.date = iraqTime(2026, 1, 1).addDays(i);
        row.amount = sale ? 25000 : -10000;
        row.description = sale ? QStringLiteral("مبيعات - فاتورة #S-%1 (25000 د.ع - مدفوع جزئياً)").arg(i)
                               : QStringLiteral("دفعة نقدية");
        row.balance = 1000.0 * i;
        row.referenceId = QStringLiteral("ref-%1").arg(i);
        rows.append(row);
    }
    return rows;
}

} // namespace norvale::test
