/*
 * Checks how an account is read from a stored document and written back, and what the built-in
 * default chart holds. The reading tests start from one valid map, change a single key and hand
 * the result to Account::fromMap with a fixed fallback instant, so a failure points at one key's
 * rule. They separate two outcomes: certain missing or unrecognised values fall back to a default,
 * while the values of the wrong kind tried here throw FormatError. The last test builds the
 * default chart under a fake clock, which makes its timestamps exact.
 */
#include "features/accounting/domain/account.h"
#include "features/accounting/domain/default_chart_of_accounts.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/cloud/document_snapshot.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTimeZone>
#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Handed to the reader as the current time. It differs from kCreated, so a date that fell back
// can't pass for one that was read.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, QTimeZone::utc());
// The 123 ms show up a lost fraction: in the seconds-map case, 1'700'000'000 s plus 123'000'000 ns
// must give exactly this instant.
const QDateTime kCreated = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, QTimeZone::utc());

// The values differ from the reader's fallbacks on purpose: level 2 rather than 1, isActive false
// rather than true, a liability rather than an asset. A reader that ignored a key would then be
// noticed. updatedAt, description and parentId are absent.
QVariantMap stored()
{
    return {{u"shopId"_s, u"shop1"_s}, {u"code"_s, u"2100"_s}, {u"name"_s, u"Accounts Payable"_s},
            {u"arabicName"_s, u"ذمم الموردين"_s}, {u"type"_s, u"liability"_s},
            {u"category"_s, u"current_liability"_s}, {u"level"_s, 2}, {u"isActive"_s, false},
            {u"isSystemAccount"_s, true}, {u"balance"_s, 12.5},
            {u"createdAt"_s, QVariant::fromValue(Timestamp::fromDateTime(kCreated))}};
}

TEST(AccountTest, FromMapReadsEachMemberByItsRule)
{
    struct Case {
        const char *what;
        QString key;
        QVariant value;  // invalid: the key is removed
        std::function<void(const Account &)> check;
    };
    const std::vector<Case> cases{
        {"no level reads 1", u"level"_s, {}, [](const Account &a) { EXPECT_EQ(a.level, 1); }},
        {"a fractional level is truncated", u"level"_s, 3.7, [](const Account &a) { EXPECT_EQ(a.level, 3); }},
        {"no isActive reads true", u"isActive"_s, {}, [](const Account &a) { EXPECT_TRUE(a.isActive); }},
        {"no isSystemAccount reads false", u"isSystemAccount"_s, {},
         [](const Account &a) { EXPECT_FALSE(a.isSystemAccount); }},
        {"\"Liability\" in capitals reads asset", u"type"_s, u"Liability"_s,
         [](const Account &a) { EXPECT_EQ(a.type, AccountType::asset); }},
        {"an unknown category reads currentAsset", u"category"_s, u"misc"_s,
         [](const Account &a) { EXPECT_EQ(a.category, AccountCategory::currentAsset); }},
        {"createdAt as milliseconds", u"createdAt"_s, QVariant(qint64(1'700'000'000'123)),
         [](const Account &a) { EXPECT_EQ(a.createdAt, kCreated); }},
        {"createdAt as ISO text", u"createdAt"_s, u"2023-11-14T22:13:20.123Z"_s,
         [](const Account &a) { EXPECT_EQ(a.createdAt, kCreated); }},
        {"createdAt as a seconds map", u"createdAt"_s,
         QVariantMap{{u"_seconds"_s, qint64(1'700'000'000)}, {u"_nanoseconds"_s, 123'000'000}},
         [](const Account &a) { EXPECT_EQ(a.createdAt, kCreated); }},
        {"createdAt unreadable reads now", u"createdAt"_s, u"yesterday"_s,
         [](const Account &a) { EXPECT_EQ(a.createdAt, kNow); }},
        {"no updatedAt reads now", u"updatedAt"_s, {}, [](const Account &a) { EXPECT_EQ(a.updatedAt, kNow); }},
        {"no description is none", u"description"_s, {}, [](const Account &a) { EXPECT_FALSE(a.description); }},
    };
    for (const Case &c : cases) {
        // A fresh map for each case keeps one case's change from reaching the next.
        QVariantMap map = stored();
        if (c.value.isValid())
            map.insert(c.key, c.value);
        else
            map.remove(c.key);
        // The expectations sit inside lambdas, so this trace is what names the failing case.
        SCOPED_TRACE(c.what);
        c.check(Account::fromMap(map, u"doc1"_s, kNow));
    }
    // The untouched map is read as well, to show that present keys win over the fallbacks tried
    // above.
    const Account a = Account::fromMap(stored(), u"doc1"_s, kNow);
    EXPECT_EQ(a.id, u"doc1"_s);
    EXPECT_EQ(a.type, AccountType::liability);
    EXPECT_EQ(a.category, AccountCategory::currentLiability);
    EXPECT_FALSE(a.isActive);
    EXPECT_EQ(a.balance, 12.5);
    EXPECT_EQ(a.createdAt, kCreated);
}

TEST(AccountTest, AValueOfTheWrongKindFailsTheRead)
{
    // QVariant would convert each of these without complaint: 2100 to "2100", "2" to 2, "true" to
    // true. The reader has to check the kind before taking the value.
    for (const auto &[key, value] : {std::pair{u"code"_s, QVariant(2100)}, std::pair{u"level"_s, QVariant(u"2"_s)},
                                     std::pair{u"isActive"_s, QVariant(u"true"_s)}}) {
        QVariantMap map = stored();
        map.insert(key, value);
        EXPECT_THROW(Account::fromMap(map, u"doc1"_s, kNow), FormatError) << key.toStdString();
    }
}

TEST(AccountTest, ADocumentReadsUnderItsOwnIdAndOneWithoutDataFails)
{
    // The last segment is the document's id, and stored() carries no id key, so "2100" can only
    // come from the path.
    const CloudPath path = CloudPath::fromSegments({u"shops"_s, u"s1"_s, u"accounts"_s, u"2100"_s});
    const Account a = Account::fromFirestore(DocumentSnapshot(path, stored()), kNow);
    EXPECT_EQ(a.id, std::optional<QString>(u"2100"_s));
    EXPECT_EQ(a.arabicName, Account::fromMap(stored(), u"x"_s, kNow).arabicName);
    EXPECT_THROW(Account::fromFirestore(DocumentSnapshot(path, std::nullopt), kNow), FormatError);
}

TEST(AccountTest, TheStoredFormReadsBackEqual)
{
    Account a = Account::fromMap(stored(), u"doc1"_s, kNow);
    // Filling description puts one optional text through the round trip, while parentId stays
    // empty.
    a.description = u"للموردين"_s;
    const QVariantMap doc = a.toFirestore();
    EXPECT_FALSE(doc.contains(u"id"_s));
    EXPECT_EQ(doc.value(u"type"_s), u"liability"_s);
    EXPECT_EQ(doc.value(u"category"_s), u"current_liability"_s);
    // Holds both for a null stored under the key and for a key left out, since value() returns an
    // invalid QVariant then.
    EXPECT_TRUE(doc.value(u"parentId"_s).isNull());
    // The id isn't in the document, so it is passed in again; without it the two accounts would
    // differ.
    EXPECT_EQ(Account::fromMap(doc, u"doc1"_s, kNow), a);
}

TEST(AccountTest, TypesAndCategoriesByTheirStoredValues)
{
    EXPECT_EQ(account_type::fromString(u"expense"_s), AccountType::expense);
    EXPECT_EQ(account_type::label(AccountType::liability), u"خصوم"_s);
    EXPECT_TRUE(account_type::isDebitNormal(AccountType::asset));
    EXPECT_TRUE(account_type::isDebitNormal(AccountType::expense));
    EXPECT_FALSE(account_type::isDebitNormal(AccountType::revenue));
    // Stored words need not match the enumerator names: "cogs" here, and "admin_expense" below.
    EXPECT_EQ(account_category::fromString(u"cogs"_s), AccountCategory::costOfGoodsSold);
    EXPECT_EQ(account_category::value(AccountCategory::administrativeExpense), u"admin_expense"_s);
    EXPECT_EQ(account_category::type(AccountCategory::retainedEarnings), AccountType::equity);
}

TEST(DefaultChartOfAccountsTest, TwentyFiveSystemAccountsInCodeOrderAtOneInstant)
{
    FakeClock clock{Timestamp::fromDateTime(kNow)};
    const QList<Account> accounts = DefaultChartOfAccounts::getDefaultAccounts(u"shop1"_s, clock);
    ASSERT_EQ(accounts.size(), 25);
    QHash<AccountType, int> byType;
    QSet<QString> codes;
    for (int i = 0; i < accounts.size(); ++i) {
        const Account &a = accounts.at(i);
        EXPECT_EQ(a.shopId, u"shop1"_s);
        EXPECT_TRUE(a.isSystemAccount && a.isActive);
        EXPECT_FALSE(a.id);
        EXPECT_EQ(a.createdAt, kNow);
        EXPECT_EQ(a.updatedAt, kNow);
        if (i > 0) {
            // Strictly less than its neighbour means both sorted and without duplicates. The codes
            // are compared as text.
            EXPECT_LT(accounts.at(i - 1).code, a.code);
        }
        ++byType[a.type];
        codes.insert(a.code);
    }
    EXPECT_EQ(codes.size(), 25);
    // The five counts add up to the whole chart: 7 + 4 + 3 + 4 + 7 = 25.
    EXPECT_EQ(byType.value(AccountType::asset), 7);
    EXPECT_EQ(byType.value(AccountType::liability), 4);
    EXPECT_EQ(byType.value(AccountType::equity), 3);
    EXPECT_EQ(byType.value(AccountType::revenue), 4);
    EXPECT_EQ(byType.value(AccountType::expense), 7);
    EXPECT_EQ(accounts.at(2).arabicName, u"النقدية بالصندوق"_s);
    EXPECT_EQ(accounts.at(2).level, 3);
    // The four other types take 7 + 4 + 3 + 4 = 18 places, indexes 0 to 17, so index 19 is the
    // second expense account.
    EXPECT_EQ(accounts.at(19).category, AccountCategory::costOfGoodsSold);
}

} // namespace
} // namespace norvale
