/*
 * Holds the chart of accounts as code and name pairs and classifies accounts by the first digit of
 * their code. The type text from getAccountType() is what isDebitNormal() expects: "1200" gives
 * "asset", which gives true. Classifying does not consult the table, so the unlisted "1999" is an
 * asset too, though nameOf() finds no name for it.
 */
#include "features/reports/domain/standard_accounts.h"

using namespace Qt::StringLiterals;

namespace norvale {

QList<std::pair<QString, QString>> StandardAccounts::allAccounts()
{
    return {
        {u"1000"_s, u"النقدية"_s},
        {u"1010"_s, u"درج الصندوق"_s},
        {u"1020"_s, u"الحساب البنكي"_s},
        {u"1100"_s, u"حسابات العملاء المدينة"_s},
        {u"1200"_s, u"المخزون"_s},
        {u"1300"_s, u"المصروفات المدفوعة مقدماً"_s},
        {u"1500"_s, u"الأصول الثابتة"_s},
        {u"1510"_s, u"مجمع الإهلاك"_s},
        {u"2000"_s, u"حسابات الموردين الدائنة"_s},
        {u"2100"_s, u"الرواتب المستحقة"_s},
        {u"2200"_s, u"الضرائب المستحقة"_s},
        {u"2300"_s, u"القروض المستحقة"_s},
        {u"3000"_s, u"رأس مال المالك"_s},
        {u"3100"_s, u"مسحوبات المالك"_s},
        {u"3200"_s, u"الأرباح المحتجزة"_s},
        {u"3300"_s, u"رصيد افتتاحي (حقوق ملكية)"_s},
        {u"4000"_s, u"إيرادات المبيعات"_s},
        {u"4010"_s, u"إيرادات المبيعات الإلكترونية"_s},
        {u"4100"_s, u"إيرادات الخدمات"_s},
        {u"4900"_s, u"إيرادات أخرى"_s},
        {u"5000"_s, u"تكلفة البضاعة المباعة"_s},
        {u"5100"_s, u"مصروفات الرواتب"_s},
        {u"5200"_s, u"مصروفات الإيجار"_s},
        {u"5300"_s, u"مصروفات المرافق"_s},
        {u"5400"_s, u"مصروفات الإعلان"_s},
        {u"5500"_s, u"مصروفات المستلزمات"_s},
        {u"5600"_s, u"مصروفات الإهلاك"_s},
        {u"5900"_s, u"مصروفات أخرى"_s},
    };
}

QString StandardAccounts::nameOf(QStringView code)
{
    // Codes must match in full, so "100" finds nothing and gets an empty name. The name is
    // returned as a copy because the list lives only until the loop ends.
    for (const auto &[c, name] : allAccounts()) {
        if (c == code)
            return name;
    }
    return {};
}

QString StandardAccounts::getAccountType(QStringView code)
{
    // front() needs a non-empty view; the '0' used instead leads to "unknown".
    const QChar first = code.isEmpty() ? u'0' : code.front();
    switch (first.unicode()) {
    case u'1': return u"asset"_s;
    case u'2': return u"liability"_s;
    case u'3': return u"equity"_s;
    case u'4': return u"revenue"_s;
    case u'5': return u"expense"_s;
    default: return u"unknown"_s;
    }
}

bool StandardAccounts::isDebitNormal(QStringView accountType)
{
    // These two grow on the debit side. Any other text, "unknown" included, answers false.
    return accountType == u"asset" || accountType == u"expense";
}

} // namespace norvale
