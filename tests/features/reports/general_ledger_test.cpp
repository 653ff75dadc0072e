// The computed ledger's records: the standard chart, the balance rule, and the JSON form the
// report cache keeps on disk (read back as it was written, by this version and every later one).

#include "features/reports/domain/general_ledger.h"
#include "features/reports/domain/standard_accounts.h"

#include "core/base/app_error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Turns a literal of the test into an object. A literal that isn't valid JSON is reported with its
// text, so a typing error can't pass for a reader's refusal.
QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

// The running balance covers this one line only, debit less credit, and doesn't add up over a
// list. Source type and source id come together: both are set or both are absent.
LedgerEntry entry(QString id, std::int64_t micros, double debit, double credit, std::optional<QString> source)
{
    LedgerEntry e;
    e.id = std::move(id);
    e.date = Timestamp::fromMicros(micros);
    // The argument was moved from two lines up, so from here on the id must be read from the
    // entry.
    e.description = u"مبيعات نقدية - فاتورة #"_s + e.id;
    e.reference = e.id;
    e.debit = debit;
    e.credit = credit;
    e.runningBalance = debit - credit;
    e.sourceType = source;
    e.sourceId = source ? std::optional<QString>(e.id) : std::nullopt;
    return e;
}

// The same ledger with its dates cut to whole milliseconds, as its JSON form keeps them.
GeneralLedger toMillis(GeneralLedger l)
{
    // Works on its own copy, so the caller's ledger keeps its microseconds. An end of
    // 1'767'214'799'999'999 microseconds becomes 1'767'214'799'999 milliseconds.
    l.startDate = Timestamp::fromMillis(l.startDate.toMillis());
    l.endDate = Timestamp::fromMillis(l.endDate.toMillis());
    for (LedgerAccount &a : l.accounts) {
        for (LedgerEntry &e : a.entries)
            e.date = Timestamp::fromMillis(e.date.toMillis());
    }
    return l;
}

// The length and the other digits don't matter: a lone "5" is an expense. An empty code, a letter
// or a digit outside 1 to 5 gives "unknown" and no error.
TEST(StandardAccountsTest, TheTypeFollowsTheFirstCharacterOfTheCodeAlone)
{
    const std::pair<const char16_t *, const char *> cases[] = {
        {u"", "unknown"},   {u"9000", "unknown"}, {u"A100", "unknown"}, {u"1999", "asset"},
        {u"1000", "asset"}, {u"2300", "liability"}, {u"3100", "equity"}, {u"4010", "revenue"},
        {u"5900", "expense"}, {u"5", "expense"},
    };
    for (const auto &[code, type] : cases)
        EXPECT_EQ(StandardAccounts::getAccountType(QStringView(code)), QString::fromLatin1(type))
            << QString::fromUtf16(code).toStdString();
}

TEST(StandardAccountsTest, AllAccountsListsTheTwentyEightCodesInOrderAndAFreshListEachTime)
{
    auto first = StandardAccounts::allAccounts();
    ASSERT_EQ(first.size(), 28);
    EXPECT_EQ(first.front().first, u"1000"_s);
    EXPECT_EQ(first.back().first, u"5900"_s);
    // Strictly smaller, so this rules out duplicate codes as well as a wrong order.
    for (qsizetype i = 1; i < first.size(); ++i)
        EXPECT_LT(first[i - 1].first, first[i].first);
    EXPECT_EQ(first[3], std::make_pair(u"1100"_s, u"حسابات العملاء المدينة"_s));

    // Changes the returned list in two ways, its text and its length; neither may show up in the
    // next call.
    first[0].second = u"changed"_s;
    first.removeLast();
    const auto second = StandardAccounts::allAccounts();
    EXPECT_EQ(second.size(), 28);
    EXPECT_EQ(second[0].second, u"النقدية"_s);
}

// Both directions are tried, so the difference has to be taken without its sign. 0.009 passes and
// 0.01 does not. NaN compares false with everything, so a ledger with such a total counts as
// unbalanced as long as the rule asks whether the difference is below the limit.
TEST(GeneralLedgerTest, BalancedMeansADifferenceBelowOneHundredth)
{
    struct Case {
        double debits, credits;
        bool balanced;
    };
    const Case cases[] = {
        {100, 100.009, true}, {100, 100.01, false}, {0, 0, true}, {100.01, 100, false},
        {std::numeric_limits<double>::quiet_NaN(), 0, false},
    };
    for (const Case &c : cases) {
        GeneralLedger l;
        l.totalDebits = c.debits;
        l.totalCredits = c.credits;
        EXPECT_EQ(l.isBalanced(), c.balanced) << c.debits << " against " << c.credits;
    }
}

// The totals are added up from the lines at each call, so an account without lines gives 0. Here
// debits are 500 + 0 + 25.5 = 525.5 and credits 0 + 200 + 10 = 210.
TEST(GeneralLedgerTest, AnAccountSumsItsLines)
{
    LedgerAccount a;
    EXPECT_EQ(a.totalDebits(), 0);
    EXPECT_EQ(a.totalCredits(), 0);
    a.entries = {entry(u"a"_s, 0, 500, 0, std::nullopt), entry(u"b"_s, 0, 0, 200, std::nullopt),
                 entry(u"c"_s, 0, 25.5, 10, std::nullopt)};
    EXPECT_DOUBLE_EQ(a.totalDebits(), 525.5);
    EXPECT_DOUBLE_EQ(a.totalCredits(), 210);
}

TEST(GeneralLedgerTest, WritingAndReadingBackGivesTheSameRecordsToTheMillisecond)
{
    std::vector<GeneralLedger> ledgers;
    ledgers.push_back(GeneralLedger{});  // no accounts, the epoch
    {
        GeneralLedger l;
        // Midnight on 1 December 2025 in Iraq; the end below is the last microsecond of that
        // month.
        l.startDate = Timestamp::fromMicros(1'764'536'400'000'000);
        l.endDate = Timestamp::fromMicros(1'767'214'799'999'999);  // the microseconds are cut
        LedgerAccount cash;
        cash.accountId = cash.accountCode = u"1000"_s;
        cash.accountName = u"النقدية"_s;
        cash.accountType = u"asset"_s;
        // The first date loses its last 456 microseconds on the way. The second line lies a day
        // before the epoch, so its date is negative, and it has no source, so absent values are
        // covered too.
        cash.entries = {entry(u"S1_cash"_s, 1'765'000'000'123'456, 1500, 0, u"sale"_s),
                        entry(u"X_cash"_s, -86'400'000'000, 0, 0.125, std::nullopt)};
        // 1500 less 0.125. Both fractions are exact in binary, so the comparison after reading
        // back can be exact.
        cash.closingBalance = 1499.875;
        // An account with next to nothing in it: empty code and name, no lines and a negative
        // opening balance. It has to come back as it is, not be dropped or mended.
        LedgerAccount odd;
        odd.accountId = u"x"_s;
        odd.accountCode = u""_s;
        odd.accountType = u"unknown"_s;
        odd.openingBalance = -3.5;
        l.accounts = {cash, odd};
        l.totalDebits = 1500;
        l.totalCredits = 0.125;
        ledgers.push_back(l);
    }
    for (const GeneralLedger &l : ledgers) {
        // There are two ways to JSON, straight to text and through a Qt object. Each must return
        // the same ledger, cut to milliseconds.
        EXPECT_EQ(GeneralLedger::fromJsonText(l.toJsonText()), toMillis(l));
        const QJsonObject json = l.toJson();
        // Through the text, as the cache stores it.
        const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        EXPECT_EQ(GeneralLedger::fromJson(reread), toMillis(l));
        // Qt lists the keys of an object in sorted order, so this says nothing about the order in
        // the text. It does say that no member is added or left out, even for an empty ledger.
        EXPECT_EQ(reread.keys(), (QStringList{u"accounts"_s, u"endDate"_s, u"startDate"_s, u"totalCredits"_s,
                                              u"totalDebits"_s}));
    }
}

// The text form is written without going through the object form, so the two could drift apart.
// The values are picked to be hard on a writer: escapes, control characters, an emoji, a date
// before the epoch and very large or small numbers.
TEST(GeneralLedgerTest, TheTextWriterWritesTheSameJsonForm)
{
    GeneralLedger l;
    l.startDate = Timestamp::fromMillis(-5);
    l.endDate = Timestamp::fromMillis(1'767'214'799'999);
    LedgerAccount a;
    a.accountId = a.accountCode = u"4000"_s;
    a.accountName = u"إيرادات \"المبيعات\" \\ 📊"_s;
    // Too large for a 64-bit integer, so a writer that prints whole amounts through one would go
    // wrong here.
    a.closingBalance = 1e20;
    a.openingBalance = -0.1;
    // The sum is 0.30000000000000004 as a double and needs all 17 digits to be read back equal.
    // The date's 999 microseconds are cut, not rounded up to the next millisecond.
    LedgerEntry odd = entry(u"x\n\t\u0001y"_s, 1'765'000'000'123'999, 0.1 + 0.2, 1e-7, u"sale"_s);
    odd.runningBalance = -1234567.125;
    a.entries = {odd, entry(u"S1"_s, 0, 1500, 0, std::nullopt)};
    l.accounts = {a, LedgerAccount{}};
    l.totalDebits = 1500.3;
    // This is 2^53 + 1, which a double can't hold, so the value in the ledger is already
    // 9007199254740992. What is tested is that this double survives.
    l.totalCredits = 9007199254740993.0;
    for (const GeneralLedger &ledger : {GeneralLedger{}, l}) {
        QJsonParseError error;
        const QJsonDocument written = QJsonDocument::fromJson(ledger.toJsonText(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << ledger.toJsonText().toStdString();
        // Parsed forms are compared, not bytes, so the order of members and the spelling of
        // numbers are free to differ.
        EXPECT_EQ(written.object(), ledger.toJson());
        EXPECT_EQ(GeneralLedger::fromJson(written.object()), toMillis(ledger));
        EXPECT_EQ(GeneralLedger::fromJsonText(ledger.toJsonText()), toMillis(ledger));
    }
    // JSON has no way to write infinity. The writer has to throw instead of producing a text that
    // no reader would accept.
    l.accounts[0].entries[0].debit = std::numeric_limits<double>::infinity();
    EXPECT_THROW(l.toJsonText(), FormatError);
}

TEST(GeneralLedgerTest, EmptyObjectsGiveTheDefaults)
{
    // A missing text becomes an empty one, but a missing type becomes "unknown", the same word an
    // unrecognised code gets.
    const LedgerAccount a = LedgerAccount::fromJson(QJsonObject{});
    EXPECT_EQ(a.accountId, u""_s);
    EXPECT_EQ(a.accountName, u""_s);
    EXPECT_EQ(a.accountCode, u""_s);
    EXPECT_EQ(a.accountType, u"unknown"_s);
    EXPECT_EQ(a.openingBalance, 0);
    EXPECT_EQ(a.closingBalance, 0);
    EXPECT_TRUE(a.entries.isEmpty());

    const LedgerEntry e = LedgerEntry::fromJson(QJsonObject{});
    // A line may lack its date and gets the default timestamp. The ledger itself is stricter:
    // without a start or end date it isn't read at all.
    EXPECT_EQ(e.date, Timestamp());
    EXPECT_EQ(e.id, u""_s);
    EXPECT_EQ(e.description, u""_s);
    EXPECT_EQ(e.reference, u""_s);
    EXPECT_EQ(e.debit, 0);
    EXPECT_EQ(e.credit, 0);
    EXPECT_EQ(e.runningBalance, 0);
    // A missing source stays absent and doesn't turn into an empty text.
    EXPECT_FALSE(e.sourceType);
    EXPECT_FALSE(e.sourceId);
}

// A ledger needs both dates; whatever else is missing has a default, but a value of the wrong type
// is an error at every depth and is never converted. The unknown member near the end holds a
// string with an escaped quote and a bracket, so a reader that skips it must follow strings and
// not just count brackets.
TEST(GeneralLedgerTest, ReadsWhatItMustAndFailsOnTheWrongTypes)
{
    struct Case {
        const char *name;
        const char *json;
        bool reads;
    };
    // All of these are valid JSON and differ only in their content, since parse() would report a
    // broken one. Malformed text has its own list further down.
    const Case cases[] = {
        {"no startDate", R"({"endDate": 1000})", false},
        {"no endDate", R"({"startDate": 0})", false},
        {"no accounts", R"({"startDate": 0, "endDate": 1000})", true},
        {"a date as text", R"({"startDate": "0", "endDate": 1000})", false},
        {"a number in accounts", R"({"startDate": 0, "endDate": 1, "accounts": [5]})", false},
        {"accounts not a list", R"({"startDate": 0, "endDate": 1, "accounts": {}})", false},
        {"a text total", R"({"startDate": 0, "endDate": 1, "totalDebits": "5"})", false},
        {"a text amount in a line",
         R"({"startDate": 0, "endDate": 1, "accounts": [{"entries": [{"debit": "1500"}]}]})", false},
        {"a number where a text belongs", R"({"startDate": 0, "endDate": 1, "accounts": [{"accountCode": 1000}]})",
         false},
        {"a number in entries", R"({"startDate": 0, "endDate": 1, "accounts": [{"entries": [1]}]})", false},
        {"a null source", R"({"startDate": 0, "endDate": 1, "accounts": [{"entries": [{"sourceId": null}]}]})", true},
    };
    // Both readers of the form follow the same rules.
    for (const Case &c : cases) {
        // Names the case in a failure message, which otherwise would point at the same line for
        // all of them.
        SCOPED_TRACE(c.name);
        const QJsonObject json = parse(c.json);
        if (c.reads) {
            // Where reading succeeds, the two readers are held against each other, not against a
            // fixed ledger.
            EXPECT_EQ(GeneralLedger::fromJson(json), GeneralLedger::fromJsonText(c.json));
        } else {
            EXPECT_THROW(GeneralLedger::fromJson(json), FormatError);
            EXPECT_THROW(GeneralLedger::fromJsonText(c.json), FormatError);
        }
    }
    // Only the text reader can meet these, as an object has been parsed already. "[]" is valid
    // JSON but no object. The others are cut short, have something after the closing brace, lack a
    // comma, or hold an unknown escape or half of a surrogate pair.
    for (const char *broken : {"", "{", "[]", R"({"startDate": 0, "endDate": 1} x)", R"({"startDate": 0 "endDate": 1})",
                               R"({"startDate": 0, "endDate": 1, "accounts": [{"accountId": "a\q"}]})",
                               R"({"startDate": 0, "endDate": 1, "accounts": [{"accountId": "\ud800"}]})"}) {
        EXPECT_THROW(GeneralLedger::fromJsonText(broken), FormatError) << broken;
    }
    // Members it does not know are passed over, whatever they hold.
    EXPECT_EQ(GeneralLedger::fromJsonText(
                  R"({"x": [1, {"y": [true, false, null, "s\"]"]}], "startDate": 7, "endDate": 8, "z": -1.5e3})")
                  .endDate,
              Timestamp::fromMillis(8));
    const GeneralLedger none = GeneralLedger::fromJson(parse(R"({"startDate": 0, "endDate": 1000})"));
    EXPECT_TRUE(none.accounts.isEmpty());
    EXPECT_EQ(none.endDate, Timestamp::fromMillis(1000));
}

TEST(GeneralLedgerTest, IntegralAndFractionalAmountsReadAlikeAndDatesAreCutToTheMillisecond)
{
    // The first text writes amounts with a fraction and dates with parts of a millisecond, the
    // second writes the plain numbers. 1000.9 must become 1000 and 5.7 become 5, so a reader that
    // rounds would fail.
    const GeneralLedger a = GeneralLedger::fromJson(parse(
        R"({"startDate": 1000.9, "endDate": 2000, "totalDebits": 1500.0, "accounts": [{"entries": [{"debit": 1500.0, "date": 5.7}]}]})"));
    const GeneralLedger b = GeneralLedger::fromJson(parse(
        R"({"startDate": 1000, "endDate": 2000, "totalDebits": 1500, "accounts": [{"entries": [{"debit": 1500, "date": 5}]}]})"));
    EXPECT_EQ(a, b);
    // Equality alone would also hold if both texts were read wrongly in the same way, so one date
    // and one amount are checked against fixed values.
    EXPECT_EQ(a.startDate, Timestamp::fromMillis(1000));
    EXPECT_DOUBLE_EQ(a.accounts[0].entries[0].debit, 1500);
}

// A ledger written by this version, kept in the tests: every later version must read it.
TEST(GeneralLedgerTest, TheKeptLedgerFileReadsBackEqual)
{
    // Copied beside the test by the build (ctest runs it in its build folder).
    const QString path = u"fixtures/general_ledger_v1.json"_s;
    // The path is relative, so the test has to run in the folder that holds the fixtures;
    // elsewhere the file doesn't open and the test stops here.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray text = file.readAll();
    const QJsonObject stored = QJsonDocument::fromJson(text).object();

    GeneralLedger expected;
    expected.startDate = Timestamp::fromMillis(1'764'536'400'000);
    expected.endDate = Timestamp::fromMillis(1'767'214'799'999);
    // The values are placed by position, in the order in which LedgerEntry declares its members.
    // Several neighbours share a type, so a change of that order could still compile and swap
    // debit with credit, for example.
    auto line = [](QString id, std::int64_t ms, QString description, QString reference, double debit, double credit,
                   double running, std::optional<QString> type, std::optional<QString> source) {
        return LedgerEntry{std::move(id), Timestamp::fromMillis(ms), std::move(description), std::move(reference),
                           debit, credit, running, std::move(type), std::move(source)};
    };
    auto account = [](QString code, QString name, QString type, QList<LedgerEntry> entries, double closing) {
        // The code fills two members, the id and the account code, so it is copied and not moved.
        // The opening balance is 0 throughout.
        return LedgerAccount{code, std::move(name), std::move(type), code, 0, std::move(entries), closing};
    };
    // Each closing balance follows from the lines: 1234567 - 2500.5 = 1232066.5 for cash, and the
    // same for revenue, where credits count up and debits down. The equity line has a source type
    // but no source id, so the file also covers one being present without the other.
    expected.accounts = {
        account(u"1000"_s, u"النقدية"_s, u"asset"_s,
                {line(u"S1_cash"_s, 1'765'000'000'123, u"مبيعات نقدية - فاتورة #S1"_s, u"S1"_s, 1234567, 0, 1234567,
                      u"sale"_s, u"S1"_s),
                 line(u"R1_credit"_s, 1'765'086'400'456, u"استرداد مرتجع #R1"_s, u"R1"_s, 0, 2500.5, 1232066.5,
                      u"return"_s, u"R1"_s)},
                1232066.5),
        account(u"1100"_s, u"حسابات العملاء المدينة"_s, u"asset"_s,
                {line(u"C7"_s, 1'764'536'400'000, u"رصيد افتتاحي - زبون حيدر الكربلائي"_s, u"C7"_s, 75000, 0, 75000,
                      u"opening_balance"_s, u"C7"_s)},
                75000),
        account(u"3300"_s, u"رصيد افتتاحي (حقوق ملكية)"_s, u"equity"_s,
                {line(u"C7_equity"_s, 1'764'536'400'000, u"رصيد افتتاحي - زبون حيدر الكربلائي"_s, u"C7"_s, 0, 75000,
                      75000, u"opening_balance"_s, std::nullopt)},
                75000),
        account(u"4000"_s, u"إيرادات المبيعات"_s, u"revenue"_s,
                {line(u"S1_revenue"_s, 1'765'000'000'123, u"إيرادات المبيعات - فاتورة #S1"_s, u"S1"_s, 0, 1234567,
                      1234567, u"sale"_s, u"S1"_s),
                 line(u"R1_return"_s, 1'765'086'400'456, u"مرتجع مبيعات #R1"_s, u"R1"_s, 2500.5, 0, 1232066.5,
                      u"return"_s, u"R1"_s)},
                1232066.5),
    };
    // Debits are 1234567 + 75000 + 2500.5 over all accounts, and the credits are the same three
    // amounts on the opposite sides.
    expected.totalDebits = 1312067.5;
    expected.totalCredits = 1312067.5;

    // If a member were renamed in the code, reading would mostly not fail but quietly give a
    // default. The comparison with the full expected ledger is what catches that.
    const GeneralLedger read = GeneralLedger::fromJson(stored);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(GeneralLedger::fromJsonText(text), expected);
    EXPECT_TRUE(read.isBalanced());
    // This version still writes what it kept.
    EXPECT_EQ(expected.toJson(), stored);
}

} // namespace
} // namespace norvale
