/*
 * Converts accounts between the Account struct and the key-value map kept in the cloud and in the
 * local box. Two static tables hold the stored text, the label and the other traits of each type
 * and category; writing looks rows up by enum position, reading searches them by stored text.
 * fromFirestore() hands its data to fromMap(), so both sources go through the same defaults and
 * checks. Unknown type or category text falls back to a default, whereas a value of the wrong kind
 * throws.
 */
#include "features/accounting/domain/account.h"

#include "core/base/field_reading.h"
#include "core/base/timestamp.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/timestamp_converter.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// One row per account type: value is the text written to storage, label the Arabic text for
// display.
struct TypeRow {
    AccountType type;
    QString value;
    QString label;
    QColor colour;
    bool debitNormal;
};

// Rows must stand in the order of the AccountType members, because typeRow() uses the enum's
// number as the index. The list is built on the first call and shared afterwards.
const QList<TypeRow> &typeRows()
{
    static const QList<TypeRow> rows{
        {AccountType::asset, u"asset"_s, u"أصول"_s, QColor(0x21, 0x96, 0xF3), true},
        {AccountType::liability, u"liability"_s, u"خصوم"_s, QColor(0xF4, 0x43, 0x36), false},
        {AccountType::equity, u"equity"_s, u"حقوق الملكية"_s, QColor(0x9C, 0x27, 0xB0), false},
        {AccountType::revenue, u"revenue"_s, u"إيرادات"_s, QColor(0x4C, 0xAF, 0x50), false},
        {AccountType::expense, u"expense"_s, u"مصروفات"_s, QColor(0xFF, 0x98, 0x00), true},
    };
    return rows;
}

// AccountType::expense is number 4 and so picks the fifth row. A new enum member needs a row at
// the same position, or at() gets an index out of range or the wrong row.
const TypeRow &typeRow(AccountType type)
{
    return typeRows().at(int(type));
}

// The type column ties each category to the one account type it belongs to.
struct CategoryRow {
    AccountCategory category;
    QString value;
    QString label;
    AccountType type;
};

// The order must match AccountCategory, as the lookups index by enum number. Stored values do not
// all follow the member names: costOfGoodsSold is "cogs" and administrativeExpense is
// "admin_expense". Changing a value would make documents already stored with the old text read
// back as currentAsset.
const QList<CategoryRow> &categoryRows()
{
    static const QList<CategoryRow> rows{
        {AccountCategory::currentAsset, u"current_asset"_s, u"أصول متداولة"_s, AccountType::asset},
        {AccountCategory::fixedAsset, u"fixed_asset"_s, u"أصول ثابتة"_s, AccountType::asset},
        {AccountCategory::otherAsset, u"other_asset"_s, u"أصول أخرى"_s, AccountType::asset},
        {AccountCategory::currentLiability, u"current_liability"_s, u"خصوم متداولة"_s, AccountType::liability},
        {AccountCategory::longTermLiability, u"long_term_liability"_s, u"خصوم طويلة الأجل"_s, AccountType::liability},
        {AccountCategory::ownerEquity, u"owner_equity"_s, u"رأس المال"_s, AccountType::equity},
        {AccountCategory::retainedEarnings, u"retained_earnings"_s, u"أرباح محتجزة"_s, AccountType::equity},
        {AccountCategory::operatingRevenue, u"operating_revenue"_s, u"إيرادات تشغيلية"_s, AccountType::revenue},
        {AccountCategory::otherRevenue, u"other_revenue"_s, u"إيرادات أخرى"_s, AccountType::revenue},
        {AccountCategory::costOfGoodsSold, u"cogs"_s, u"تكلفة البضاعة المباعة"_s, AccountType::expense},
        {AccountCategory::operatingExpense, u"operating_expense"_s, u"مصروفات تشغيلية"_s, AccountType::expense},
        {AccountCategory::administrativeExpense, u"admin_expense"_s, u"مصروفات إدارية"_s, AccountType::expense},
        {AccountCategory::financialExpense, u"financial_expense"_s, u"مصروفات مالية"_s, AccountType::expense},
    };
    return rows;
}

constexpr QStringView kRecord = u"account";

// Dates go into the map as Timestamp values, not as plain QDateTime.
QVariant timestampOf(const QDateTime &at)
{
    return QVariant::fromValue(Timestamp::fromDateTime(at));
}

} // namespace

namespace account_type {
QString value(AccountType type) { return typeRow(type).value; }
QString label(AccountType type) { return typeRow(type).label; }
QColor colour(AccountType type) { return typeRow(type).colour; }
bool isDebitNormal(AccountType type) { return typeRow(type).debitNormal; }
// The comparison is exact, case included: "expense" gives expense, but "Expense" matches no row
// and gives asset.
AccountType fromString(const QString &text)
{
    for (const TypeRow &row : typeRows())
        if (row.value == text)
            return row.type;
    return AccountType::asset;
}
// This list is kept apart from the table above, so a new type has to be added in both places.
const QList<AccountType> &all()
{
    static const QList<AccountType> types{AccountType::asset, AccountType::liability, AccountType::equity,
                                          AccountType::revenue, AccountType::expense};
    return types;
}
} // namespace account_type

namespace account_category {
QString value(AccountCategory category) { return categoryRows().at(int(category)).value; }
QString label(AccountCategory category) { return categoryRows().at(int(category)).label; }
AccountType type(AccountCategory category) { return categoryRows().at(int(category)).type; }
AccountCategory fromString(const QString &text)
{
    for (const CategoryRow &row : categoryRows())
        if (row.value == text)
            return row.category;
    return AccountCategory::currentAsset;
}
} // namespace account_category

// An unset parentId or description is written as an explicit null instead of being left out, so
// the map has the same 14 keys for each account. The enums are written as their table texts, which
// keeps stored data independent of the enum's numbering.
QVariantMap Account::toFirestore() const
{
    return {{u"shopId"_s, shopId},
            {u"code"_s, code},
            {u"name"_s, name},
            {u"arabicName"_s, arabicName},
            {u"type"_s, account_type::value(type)},
            {u"category"_s, account_category::value(category)},
            {u"parentId"_s, parentId ? QVariant(*parentId) : QVariant()},
            {u"level"_s, level},
            {u"isActive"_s, isActive},
            {u"isSystemAccount"_s, isSystemAccount},
            {u"balance"_s, balance},
            {u"description"_s, description ? QVariant(*description) : QVariant()},
            {u"createdAt"_s, timestampOf(createdAt)},
            {u"updatedAt"_s, timestampOf(updatedAt)}};
}

std::optional<QDateTime> Account::_parseDateTime(const QVariant &value)
{
    return _parseTimestamp(value);
}

Account Account::fromMap(const QVariantMap &map, std::optional<QString> id, const QDateTime &now)
{
    using namespace field_reading;
    // Binds the map and the record name, so that each text member is read by its key alone.
    const auto textOf = [&map](const QString &key) { return text(kRecord, key, map.value(key)); };
    Account a;
    a.id = std::move(id);
    a.shopId = textOf(u"shopId"_s).value_or(QString());
    a.code = textOf(u"code"_s).value_or(QString());
    a.name = textOf(u"name"_s).value_or(QString());
    a.arabicName = textOf(u"arabicName"_s).value_or(QString());
    // The defaults passed here are stored texts, not enum members, so a missing value takes the
    // same path through fromString() as a present one.
    a.type = account_type::fromString(textOf(u"type"_s).value_or(u"asset"_s));
    a.category = account_category::fromString(textOf(u"category"_s).value_or(u"current_asset"_s));
    a.parentId = textOf(u"parentId"_s);
    // Where the reader yields nothing, the value falls back to the struct's own default: level 1,
    // active, not a system account, balance 0.
    a.level = whole(kRecord, u"level"_s, map.value(u"level"_s)).value_or(1);
    a.isActive = flag(kRecord, u"isActive"_s, map.value(u"isActive"_s)).value_or(true);
    a.isSystemAccount = flag(kRecord, u"isSystemAccount"_s, map.value(u"isSystemAccount"_s)).value_or(false);
    a.balance = number(kRecord, u"balance"_s, map.value(u"balance"_s)).value_or(0);
    a.description = textOf(u"description"_s);
    // Both dates fall back to the same moment, so an account with neither gets equal creation and
    // update times.
    a.createdAt = _parseDateTime(map.value(u"createdAt"_s)).value_or(now);
    a.updatedAt = _parseDateTime(map.value(u"updatedAt"_s)).value_or(now);
    return a;
}

Account Account::fromFirestore(const DocumentSnapshot &document, const QDateTime &now)
{
    // The check has to come first, since the return below dereferences the data. Passing the
    // document's own id on matters because the stored members do not contain it.
    if (!document.data())
        throw FormatError(u"account "_s + document.id() + u" has no data"_s);
    return fromMap(*document.data(), document.id(), now);
}

} // namespace norvale
