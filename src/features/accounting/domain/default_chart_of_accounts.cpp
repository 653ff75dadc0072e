/*
 * Builds the starting chart for a shop from a fixed table, stamping each row with the shop id and
 * one clock reading. The result is only a list in memory: nothing is stored here, and the caller
 * decides whether to seed it or merely show it.
 */
#include "features/accounting/domain/default_chart_of_accounts.h"

using namespace Qt::StringLiterals;

namespace norvale {

QList<Account> DefaultChartOfAccounts::getDefaultAccounts(const QString &shopId, const Clock &clock)
{
    using T = AccountType;
    using C = AccountCategory;
    // Holds just what differs between the default accounts; the rest is set alike in the loop or
    // left at the defaults of Account.
    struct Row {
        QString code;
        QString name;
        QString arabicName;
        T type;
        C category;
        int level;
    };
    // Built once and shared by later calls, which is why the shop id and the dates are kept out of
    // it. Each code must be unique, because seeding uses it as the document id and a repeated one
    // would overwrite its twin. Rows stand in ascending code order, so an unsorted use of the list
    // shows the same order as a chart read from the box. Levels give the depth: 1000 is level 1,
    // 1100 level 2 and 1110 level 3.
    static const QList<Row> rows{
        {u"1000"_s, u"Assets"_s, u"الأصول"_s, T::asset, C::currentAsset, 1},
        {u"1100"_s, u"Cash"_s, u"النقدية"_s, T::asset, C::currentAsset, 2},
        {u"1110"_s, u"Cash on Hand"_s, u"النقدية بالصندوق"_s, T::asset, C::currentAsset, 3},
        {u"1120"_s, u"Bank Account"_s, u"الحساب البنكي"_s, T::asset, C::currentAsset, 3},
        {u"1200"_s, u"Accounts Receivable"_s, u"ذمم العملاء"_s, T::asset, C::currentAsset, 2},
        {u"1300"_s, u"Inventory"_s, u"المخزون"_s, T::asset, C::currentAsset, 2},
        {u"1500"_s, u"Fixed Assets"_s, u"الأصول الثابتة"_s, T::asset, C::fixedAsset, 2},
        {u"2000"_s, u"Liabilities"_s, u"الخصوم"_s, T::liability, C::currentLiability, 1},
        {u"2100"_s, u"Accounts Payable"_s, u"ذمم الموردين"_s, T::liability, C::currentLiability, 2},
        {u"2200"_s, u"Short-term Loans"_s, u"قروض قصيرة الأجل"_s, T::liability, C::currentLiability, 2},
        {u"2500"_s, u"Long-term Loans"_s, u"قروض طويلة الأجل"_s, T::liability, C::longTermLiability, 2},
        {u"3000"_s, u"Equity"_s, u"حقوق الملكية"_s, T::equity, C::ownerEquity, 1},
        {u"3100"_s, u"Owner Capital"_s, u"رأس المال"_s, T::equity, C::ownerEquity, 2},
        {u"3200"_s, u"Retained Earnings"_s, u"الأرباح المحتجزة"_s, T::equity, C::retainedEarnings, 2},
        {u"4000"_s, u"Revenue"_s, u"الإيرادات"_s, T::revenue, C::operatingRevenue, 1},
        {u"4100"_s, u"Sales Revenue"_s, u"إيرادات المبيعات"_s, T::revenue, C::operatingRevenue, 2},
        {u"4200"_s, u"Online Sales"_s, u"المبيعات الإلكترونية"_s, T::revenue, C::operatingRevenue, 2},
        {u"4900"_s, u"Other Revenue"_s, u"إيرادات أخرى"_s, T::revenue, C::otherRevenue, 2},
        {u"5000"_s, u"Expenses"_s, u"المصروفات"_s, T::expense, C::operatingExpense, 1},
        {u"5100"_s, u"Cost of Goods Sold"_s, u"تكلفة البضاعة المباعة"_s, T::expense, C::costOfGoodsSold, 2},
        {u"5200"_s, u"Salaries & Wages"_s, u"الرواتب والأجور"_s, T::expense, C::operatingExpense, 2},
        {u"5300"_s, u"Rent Expense"_s, u"مصروف الإيجار"_s, T::expense, C::operatingExpense, 2},
        {u"5400"_s, u"Utilities"_s, u"المرافق (كهرباء/ماء)"_s, T::expense, C::operatingExpense, 2},
        {u"5500"_s, u"Marketing"_s, u"التسويق والإعلان"_s, T::expense, C::operatingExpense, 2},
        {u"5900"_s, u"Other Expenses"_s, u"مصروفات أخرى"_s, T::expense, C::operatingExpense, 2},
    };
    // Read once before the loop, so all the accounts carry the same creation and update time even
    // if the clock moves on meanwhile.
    const QDateTime now = clock.now().toDateTime();
    QList<Account> accounts;
    accounts.reserve(rows.size());
    for (const Row &r : rows) {
        // The id and parentId stay unset. The seed takes the code as the document id, and the
        // account gets that id when it is read back from the box; a list used without storing has
        // no ids.
        Account a;
        a.shopId = shopId;
        a.code = r.code;
        a.name = r.name;
        a.arabicName = r.arabicName;
        a.type = r.type;
        a.category = r.category;
        a.level = r.level;
        a.isActive = true;
        a.isSystemAccount = true;
        a.createdAt = now;
        a.updatedAt = now;
        accounts.append(a);
    }
    return accounts;
}

} // namespace norvale
