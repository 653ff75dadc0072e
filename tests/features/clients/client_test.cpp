/*
 * Pins how a client is read from and written to its two stored forms: the local map, with dates as
 * UTC text and the id inside, and the cloud document, with timestamps and the id only in its path.
 * The reader tests lay odd values over `minimalMap` and check which are repaired, which are
 * dropped and which are refused with FormatError. The writer tests compare whole key sets and send
 * `fullClient` through each form and back. A fake clock stands behind the dates that default to
 * now, so those can be compared exactly.
 */
#include "features/clients/domain/client.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/document_snapshot.h"
#include "core/cloud/embedded/embedded_cloud.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The quarter second shows whether fractions survive. It is a whole number of microseconds, so it
// also survives the text form.
const Timestamp kNow(1'765'000'000, 250'000'000);

// A client with its optional fields filled, so that a field lost on the way through a stored form
// breaks equality.
Client fullClient()
{
    FakeClock clock(kNow);
    Client c(u"shop1"_s, u"أبو علي"_s, clock);
    c.id = u"c1"_s;
    c.clientType = ClientType::wholesale;
    c.phoneNumber = u"07701234567"_s;
    c.phone2 = u"07809876543"_s;
    c.address = u"بغداد، الكرادة"_s;
    c.email = u"ali@shop.iq"_s;
    c.notes = u"يدفع آخر الشهر"_s;
    // The half catches a debt that is cut to a whole number somewhere on the way.
    c.debtInPrimaryCurrency = 125000.5;
    c.initialDebtInPrimaryCurrency = 50000;
    // The nanoseconds of both dates are whole microseconds because the text form has six decimals;
    // a finer value would not come back equal. The .999999 of the second date would also reveal
    // rounding up to the next second.
    c.createdAt = Timestamp(1'700'000'000, 123'456'000);
    c.updatedAt = Timestamp(1'765'432'100, 999'999'000);
    c.ownerId = u"owner1"_s;
    c.primaryCurrency = u"IQD"_s;
    c.openingBalanceItems = QList<QVariantMap>{{{u"label"_s, u"فاتورة قديمة"_s}, {u"amount"_s, 50000}}};
    c.openingBalanceDetails = u"دين من الدفتر"_s;
    return c;
}

// The shop id and the name are required by the reader. The dates are given so that reading does
// not fall back to the current time.
QVariantMap minimalMap()
{
    return {{u"shopId"_s, u"shop1"_s}, {u"name"_s, u"سارة"_s}, {u"createdAt"_s, u"2024-05-01T07:00:00.000Z"_s},
            {u"updatedAt"_s, u"2024-05-01T07:00:00.000Z"_s}};
}

// As sets, the keys compare without regard to order, and an extra key fails the test just as a
// missing one does.
QSet<QString> keysOf(const QVariantMap &map)
{
    const QStringList keys = map.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

// The id is left out because the document's path carries it, and the two opening balance keys
// because they are written only when set.
const QSet<QString> kCloudKeys{u"shopId"_s, u"name"_s, u"clientType"_s, u"phone1"_s, u"phone2"_s, u"address"_s,
                               u"email"_s, u"notes"_s, u"debtInPrimaryCurrency"_s,
                               u"initialDebtInPrimaryCurrency"_s, u"createdAt"_s, u"updatedAt"_s, u"ownerId"_s,
                               u"primaryCurrency"_s};

TEST(ClientTest, TheReaderTakesTheDebtTypeAndItemsAsStoredDataHoldsThem)
{
    struct Case {
        const char *name;
        QVariantMap extra;
        double debt;
        double initialDebt;
        ClientType type;
    };
    // A key that is present but holds null, which is different from an invalid QVariant or a key
    // that is absent.
    const QVariant null = QVariant::fromValue(nullptr);
    // The debt comes from the new key if that holds a number or text that reads as one, otherwise
    // from `currentDebtIqd`, otherwise it is 0. So "كثير" beside 700 gives 700, and "abc" beside
    // "x" gives 0. The opening debt has no older key: with `currentDebtIqd` at 9 and an opening
    // text of "2500.5", the 9 goes to the debt alone.
    const Case cases[] = {
        {"debt only under the older key", {{u"currentDebtIqd"_s, 30000}}, 30000, 0, ClientType::normal},
        {"both keys: the new one wins", {{u"debtInPrimaryCurrency"_s, 100}, {u"currentDebtIqd"_s, 30000}}, 100, 0,
         ClientType::normal},
        {"new key null", {{u"debtInPrimaryCurrency"_s, null}, {u"currentDebtIqd"_s, 700}}, 700, 0, ClientType::normal},
        {"new key text that is no number", {{u"debtInPrimaryCurrency"_s, u"كثير"_s}, {u"currentDebtIqd"_s, 700}}, 700,
         0, ClientType::normal},
        {"debt as text", {{u"debtInPrimaryCurrency"_s, u"15000"_s}}, 15000, 0, ClientType::normal},
        {"no number under either key", {{u"debtInPrimaryCurrency"_s, u"abc"_s}, {u"currentDebtIqd"_s, u"x"_s}}, 0, 0,
         ClientType::normal},
        {"a boolean is no number", {{u"debtInPrimaryCurrency"_s, true}}, 0, 0, ClientType::normal},
        {"NaN as text is no number", {{u"debtInPrimaryCurrency"_s, u"NaN"_s}, {u"currentDebtIqd"_s, 5}}, 5, 0,
         ClientType::normal},
        {"opening debt as text, no older key for it",
         {{u"initialDebtInPrimaryCurrency"_s, u"2500.5"_s}, {u"currentDebtIqd"_s, 9}}, 9, 2500.5, ClientType::normal},
        {"type in capitals", {{u"clientType"_s, u"VIP"_s}}, 0, 0, ClientType::vip},
        {"type in mixed case", {{u"clientType"_s, u"Vip"_s}}, 0, 0, ClientType::vip},
        {"wholesale", {{u"clientType"_s, u"WholeSale"_s}}, 0, 0, ClientType::wholesale},
        {"another word", {{u"clientType"_s, u"gold"_s}}, 0, 0, ClientType::normal},
        {"empty type", {{u"clientType"_s, u""_s}}, 0, 0, ClientType::normal},
        {"null type", {{u"clientType"_s, null}}, 0, 0, ClientType::normal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap map = minimalMap();
        // Entries in `extra` replace those of the same key in the minimal map.
        map.insert(c.extra);
        const Client client = Client::fromMap(map, u"c9"_s);
        EXPECT_EQ(client.debtInPrimaryCurrency, c.debt);
        EXPECT_EQ(client.initialDebtInPrimaryCurrency, c.initialDebt);
        EXPECT_EQ(client.clientType, c.type);
        EXPECT_EQ(client.id, u"c9"_s);
    }
}

TEST(ClientTest, ClientTypeTextsReadLowerCasedAndEverythingElseIsNormal)
{
    // Case is ignored but spaces are not trimmed, so " vip" reads as normal.
    const std::pair<std::optional<QString>, ClientType> rows[] = {
        {u"vip"_s, ClientType::vip},       {u"VIP"_s, ClientType::vip},
        {u"wholesale"_s, ClientType::wholesale}, {u"normal"_s, ClientType::normal},
        {u" vip"_s, ClientType::normal},   {std::nullopt, ClientType::normal},
    };
    for (const auto &[text, type] : rows) {
        SCOPED_TRACE(text.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(clientTypeFromString(text), type);
    }
    for (ClientType type : {ClientType::normal, ClientType::vip, ClientType::wholesale})
        EXPECT_EQ(clientTypeFromString(clientTypeName(type)), type);
    // The round trip above would still pass if a name and its reader changed together. This pins
    // the stored word itself.
    EXPECT_EQ(clientTypeName(ClientType::wholesale), u"wholesale"_s);
}

TEST(ClientTest, TheReaderKeepsOnlyTheMapsOfTheOpeningItemsAndRefusesWhatIsNoClient)
{
    QVariantMap map = minimalMap();
    const QVariantMap item{{u"label"_s, u"رصيد"_s}, {u"amount"_s, 1000}};
    // Of the three entries only the map survives; the text and the number are dropped without an
    // error.
    map.insert(u"openingBalanceItems"_s, QVariantList{item, u"نص"_s, 42});
    EXPECT_EQ(Client::fromMap(map, u"c1"_s).openingBalanceItems, QList<QVariantMap>{item});
    // An absent list stays unset instead of becoming an empty one, which lets the writer leave the
    // key out again.
    EXPECT_FALSE(Client::fromMap(minimalMap(), u"c1"_s).openingBalanceItems.has_value());

    struct Case {
        const char *name;
        QString key;
        QVariant value;  // invalid: the key removed
    };
    // Wrong types are refused, not converted: a phone stored as a number throws, and so does an
    // items value that is no list, although stray entries inside a list are only dropped.
    const Case refused[] = {
        {"no shopId", u"shopId"_s, {}},
        {"no name", u"name"_s, {}},
        {"null name", u"name"_s, QVariant::fromValue(nullptr)},
        {"numeric name", u"name"_s, 5},
        {"numeric phone", u"phone1"_s, 7701234567LL},
        {"items not a list", u"openingBalanceItems"_s, u"لا"_s},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        QVariantMap bad = minimalMap();
        if (c.value.isValid())
            bad.insert(c.key, c.value);
        else
            bad.remove(c.key);
        EXPECT_THROW(Client::fromMap(bad, u"c1"_s), FormatError);
    }
}

TEST(ClientTest, AMissingDateReadsAsNowAndIsWrittenBackAsThatTime)
{
    FakeClock clock(kNow);
    QVariantMap map = minimalMap();
    map.remove(u"createdAt"_s);
    // A timestamp map whose seconds are not a number counts as a missing date and does not throw.
    map.insert(u"updatedAt"_s, QVariantMap{{u"seconds"_s, u"bad"_s}, {u"nanoseconds"_s, 0}});
    const Client client = Client::fromMap(map, u"c1"_s, clock);
    EXPECT_EQ(client.createdAt, kNow);
    EXPECT_EQ(client.updatedAt, kNow);
    // 1,765,000,000 seconds and 250,000,000 nanoseconds, written with all six decimals.
    EXPECT_EQ(client.toMap().value(u"createdAt"_s), u"2025-12-06T05:46:40.250000Z"_s);
}

// The suite runs under several machine zones (see CMakeLists.txt): none of these answers moves.
TEST(ClientTest, LocalDatesAreUtcTextAndZonelessTextReadsAsIraqTime)
{
    const Client client = fullClient();
    const QVariantMap local = client.toMap();
    EXPECT_EQ(local.value(u"createdAt"_s), u"2023-11-14T22:13:20.123456Z"_s);
    EXPECT_EQ(local.value(u"updatedAt"_s), u"2025-12-11T05:48:20.999999Z"_s);

    // Text without a zone is taken as UTC+3, so 12:30 becomes 09:30 UTC, and midnight on 1 July
    // becomes 21:00 on 30 June. A zone in the text wins: 12:30 at -05:00 is 17:30 UTC. The last
    // row also shows that a space may stand in place of the T.
    const std::pair<QString, QString> rows[] = {
        {u"2026-12-15T12:30:00.123456"_s, u"2026-12-15T09:30:00.123456Z"_s},  // older data: Iraq time
        {u"2026-12-15T12:30:00.123456Z"_s, u"2026-12-15T12:30:00.123456Z"_s},
        {u"2026-12-15T12:30:00-05:00"_s, u"2026-12-15T17:30:00.000000Z"_s},
        {u"2026-07-01 00:00:00"_s, u"2026-06-30T21:00:00.000000Z"_s},
    };
    for (const auto &[stored, instant] : rows) {
        SCOPED_TRACE(stored.toStdString());
        QVariantMap map = minimalMap();
        map.insert(u"createdAt"_s, stored);
        EXPECT_EQ(Client::fromMap(map, u"c1"_s).createdAt.toIso(), instant);
    }
}

TEST(ClientTest, TheFormsHoldExactlyTheirKeysAndTheOpeningBalanceOnlyWhenSet)
{
    FakeClock clock(kNow);
    const Client bare(u"shop1"_s, u"سارة"_s, clock);
    EXPECT_EQ(bare.createdAt, kNow);
    EXPECT_EQ(bare.debtInPrimaryCurrency, 0);

    const QVariantMap bareCloud = bare.toFirestore();
    EXPECT_EQ(keysOf(bareCloud), kCloudKeys);
    QSet<QString> localKeys = kCloudKeys;
    localKeys.insert(u"id"_s);
    const QVariantMap bareLocal = bare.toMap();
    // Unset fields are written as null and keep their key. This comparison is what proves it,
    // since `value` on a missing key would pass the null checks below too.
    EXPECT_EQ(keysOf(bareLocal), localKeys);
    for (const QString &key : {u"phone1"_s, u"phone2"_s, u"id"_s, u"ownerId"_s})
        EXPECT_TRUE(bareLocal.value(key).isNull()) << key.toStdString();
    EXPECT_EQ(bareLocal.value(u"clientType"_s), u"normal"_s);
    // The cloud form holds a Timestamp here, where the local form holds text.
    EXPECT_EQ(bareCloud.value(u"createdAt"_s).value<Timestamp>(), kNow);

    const Client full = fullClient();
    // Setting the opening balance adds exactly two keys to either form.
    QSet<QString> withOpening = kCloudKeys;
    withOpening.insert(u"openingBalanceItems"_s);
    withOpening.insert(u"openingBalanceDetails"_s);
    EXPECT_EQ(keysOf(full.toFirestore()), withOpening);
    withOpening.insert(u"id"_s);
    EXPECT_EQ(keysOf(full.toMap()), withOpening);
    EXPECT_EQ(full.toMap().value(u"phone1"_s), u"07701234567"_s);
    EXPECT_EQ(full.toMap().value(u"clientType"_s), u"wholesale"_s);
}

TEST(ClientTest, TheLocalFormRoundTripsEveryFieldToTheMicrosecond)
{
    const Client full = fullClient();
    EXPECT_EQ(Client::fromMap(full.toMap(), full.id), full);
    // The id is the caller's, never the map's.
    EXPECT_EQ(Client::fromMap(full.toMap(), u"other"_s).id, u"other"_s);
    // The map still holds "c1", yet without an id from the caller the client has none.
    EXPECT_EQ(Client::fromMap(full.toMap(), std::nullopt).id, std::nullopt);

    FakeClock clock(kNow);
    const Client bare(u"shop1"_s, u"سارة"_s, clock);
    EXPECT_EQ(Client::fromMap(bare.toMap(), std::nullopt), bare);
}

TEST(ClientTest, AClientStoredInTheCloudReadsBackEqualUnderItsDocumentId)
{
    // Declared before the cloud, so the folder is removed only after the cloud that keeps its
    // files there is gone.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s)}};
    CloudDatabase &db = cloud.trustedDatabase();
    const CloudPath path = CloudPath::parse(u"shops/shop1/clients/c1");

    const Client full = fullClient();
    EXPECT_FALSE(full.toFirestore().contains(u"id"_s));
    norvale::waitFor(db.set(path, full.toFirestore()));
    const DocumentSnapshot document = norvale::waitFor(db.get(path));
    ASSERT_TRUE(document.exists());
    EXPECT_FALSE(document.data()->contains(u"id"_s));
    // Equality covers the id too: it can only come from the document's path, since the stored data
    // has none.
    EXPECT_EQ(Client::fromFirestore(document), full);

    // Reading an absent document succeeds and gives an empty snapshot; the refusal comes from
    // turning that into a client.
    const DocumentSnapshot missing = norvale::waitFor(db.get(CloudPath::parse(u"shops/shop1/clients/gone")));
    EXPECT_THROW(Client::fromFirestore(missing), FormatError);
}

TEST(ClientTest, CopyWithReplacesOnlyTheGivenFields)
{
    const Client full = fullClient();
    const Client same = full.copyWith({});
    EXPECT_EQ(same, full);

    // The values go by position: id, shop, debt, created, updated, opening balance details.
    // Reordering the fields of that type would change what this line means.
    const Client changed = full.copyWith({u"c2"_s, u"shop2"_s, 99.5, Timestamp(1, 0), Timestamp(2, 0), u"جديد"_s});
    EXPECT_EQ(changed.id, u"c2"_s);
    EXPECT_EQ(changed.shopId, u"shop2"_s);
    EXPECT_EQ(changed.debtInPrimaryCurrency, 99.5);
    EXPECT_EQ(changed.createdAt, Timestamp(1, 0));
    EXPECT_EQ(changed.updatedAt, Timestamp(2, 0));
    EXPECT_EQ(changed.openingBalanceDetails, u"جديد"_s);
    // Putting the six replaced fields back must give the original client, which shows that the
    // copy left the others alone.
    Client rest = changed;
    rest.id = full.id;
    rest.shopId = full.shopId;
    rest.debtInPrimaryCurrency = full.debtInPrimaryCurrency;
    rest.createdAt = full.createdAt;
    rest.updatedAt = full.updatedAt;
    rest.openingBalanceDetails = full.openingBalanceDetails;
    EXPECT_EQ(rest, full);
}

} // namespace
} // namespace norvale::test
