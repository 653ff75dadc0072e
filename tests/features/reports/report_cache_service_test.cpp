// The report cache over a real local store, with the fake clock: what a read serves, what it drops
// and what it leaves; the sweep at the box's first opening; sign-out; and no figure in clear on disk.

#include "features/reports/data/report_cache_service.h"

#include "core/base/async.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "features/reports/domain/general_ledger.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// One day in milliseconds, held in 64 bits because the thirty-day limit comes to 2,592,000,000,
// more than a 32-bit int can hold.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

class ReportCacheServiceTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    // Starts a new run over the same folder, key store and clock, so records written before it are
    // still there and can still be decrypted. The cache is built on the storage object and
    // therefore goes first; the storage must be initialized before a new cache is made over it.
    void open()
    {
        m_cache.reset();
        m_local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{m_dir.filePath(u"hive"_s), m_keys, &m_clock});
        norvale::waitFor(m_local->initialize());
        m_cache = std::make_unique<ReportCacheService>(*m_local, m_clock);
    }

    // The record under the key as the box holds it, past the cache's own reading.
    void putRaw(const QString &key, const QString &text) { m_local->box(ReportCacheService::kBoxName)->put(key, text); }
    // Asks the box itself, so checking for a record does not drop it, as a read through the cache
    // can.
    bool stored(const QString &key) { return m_local->box(ReportCacheService::kBoxName)->containsKey(key); }
    // Builds a record by hand whose age is counted back from the fake clock at the moment of the
    // call: an age of 0 gives fetchedAt 1765000000123. It carries no limitExceeded field.
    QString recordAged(std::int64_t ageMs)
    {
        return u"{\"payload\":{\"a\":1},\"fetchedAt\":"_s + QString::number(m_clock.now().toMillis() - ageMs) + u"}"_s;
    }

    // A ledger with one account and one entry. The amount 7654321 and the customer's name in the
    // description are the two marks the sign-out test looks for in the raw files, so a change here
    // must be made there too.
    static QJsonObject ledgerPayload()
    {
        GeneralLedger l;
        l.startDate = Timestamp::fromMillis(0);
        l.endDate = Timestamp::fromMillis(1000);
        LedgerAccount receivable;
        receivable.accountId = receivable.accountCode = u"1100"_s;
        receivable.accountType = u"asset"_s;
        LedgerEntry e;
        e.id = u"C7"_s;
        e.description = u"رصيد افتتاحي - زبون حيدر الكربلائي"_s;
        e.debit = 7654321;
        receivable.entries = {e};
        l.accounts = {receivable};
        l.totalDebits = 7654321;
        return l.toJson();
    }

    // The time ends in 123 ms, so a record that kept whole seconds would fail the comparison. The
    // clock and the keys are declared before the storage, and the storage before the cache, so
    // that destruction runs the other way and nothing outlives what it was built on.
    FakeClock m_clock{Timestamp::fromMillis(1'765'000'000'123)};
    test::TempDir m_dir;
    std::shared_ptr<MemoryKeyStore> m_keys = std::make_shared<MemoryKeyStore>();
    std::unique_ptr<LocalStorageService> m_local;
    std::unique_ptr<ReportCacheService> m_cache;
};

TEST_F(ReportCacheServiceTest, KeysNameTheReportTheShopAndTheInstants)
{
    EXPECT_EQ(ReportCacheService::generalLedgerKey(u"abc", Timestamp::fromMillis(0), Timestamp::fromMillis(1000)),
              u"gl:abc:0:1000"_s);
    // A trial balance has a single instant, and the last place of its key is filled with 0.
    EXPECT_EQ(ReportCacheService::trialBalanceKey(u"abc", Timestamp::fromMillis(1000)), u"tb:abc:1000:0"_s);
    // Microseconds are rounded down, also below zero: -1500 µs becomes -2 ms and not -1, while
    // 1999 µs becomes 1 ms.
    EXPECT_EQ(ReportCacheService::generalLedgerKey(u"abc", Timestamp::fromMicros(-1500), Timestamp::fromMicros(1999)),
              u"gl:abc:-2:1"_s);
}

TEST_F(ReportCacheServiceTest, AKeyNeverWrittenReadsNone)
{
    EXPECT_FALSE(m_cache->read(u"gl:abc:0:1000"_s));
}

TEST_F(ReportCacheServiceTest, AWrittenRecordReadsBackToTheMillisecond)
{
    // The extra 789 µs are lost in the record, which is why fetchedAt is expected at exactly 123
    // ms below.
    m_clock.setNow(Timestamp::fromMicros(1'765'000'000'123'789));
    m_cache->write(u"gl:abc:0:1000"_s, ledgerPayload(), true);
    // Five hours pass before the read, so a fetchedAt taken from the time of reading would show.
    m_clock.advance(std::chrono::hours(5));
    const std::optional<CachedReport> read = m_cache->read(u"gl:abc:0:1000"_s);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->payload, ledgerPayload());
    EXPECT_EQ(read->fetchedAt, Timestamp::fromMillis(1'765'000'000'123));
    EXPECT_TRUE(read->limitExceeded);
    EXPECT_EQ(GeneralLedger::fromJson(read->payload).totalDebits, 7654321);

    // A second write under the same key replaces the whole record: neither the old payload nor the
    // old flag may remain.
    m_cache->write(u"gl:abc:0:1000"_s, QJsonObject{{u"b"_s, 2}}, false);
    const std::optional<CachedReport> again = m_cache->read(u"gl:abc:0:1000"_s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->payload, (QJsonObject{{u"b"_s, 2}}));
    EXPECT_FALSE(again->limitExceeded);
}

TEST_F(ReportCacheServiceTest, ThirtyDaysAreServedAndOneMillisecondMoreIsGone)
{
    // The limit itself is still served: an age of 2,592,000,000 ms reads, and 2,592,000,001 ms
    // does not.
    putRaw(u"k30"_s, recordAged(30 * kDayMs));
    putRaw(u"k30+1"_s, recordAged(30 * kDayMs + 1));
    putRaw(u"none"_s, u"{\"payload\":{}}"_s);
    EXPECT_TRUE(m_cache->read(u"k30"_s));
    EXPECT_FALSE(m_cache->read(u"k30+1"_s));
    EXPECT_FALSE(stored(u"k30+1"_s));
    // No "fetchedAt" counts as written at the epoch.
    EXPECT_FALSE(m_cache->read(u"none"_s));
    EXPECT_FALSE(stored(u"none"_s));
    EXPECT_TRUE(stored(u"k30"_s));
}

// Damage is treated differently from age. A record that cannot be read gives nothing but keeps its
// place in the box, while one that is too old is removed.
TEST_F(ReportCacheServiceTest, UnreadableRecordsReadNoneAndStay)
{
    // What one stored text should give: whether it reads at all and, checked just for those that
    // do, the flag it reads with.
    struct Case {
        const char *name;
        QString text;
        bool reads;
        bool limit;
    };
    // The records with a numeric time carry the present one, so a refusal among them comes from
    // their shape and not from their age.
    const QString at = QString::number(m_clock.now().toMillis());
    // A missing payload still reads, but a payload of the wrong type does not. The flag counts as
    // set just for a JSON true, so the text "true" reads as false, whereas a fetchedAt that is
    // text makes the whole record unreadable.
    const Case cases[] = {
        {"the text true as the flag", u"{\"payload\":{},\"fetchedAt\":"_s + at + u",\"limitExceeded\":\"true\"}"_s, true,
         false},
        {"the flag true", u"{\"payload\":{},\"fetchedAt\":"_s + at + u",\"limitExceeded\":true}"_s, true, true},
        {"no payload", u"{\"fetchedAt\":"_s + at + u"}"_s, true, false},
        {"not JSON", u"gl:{oops"_s, false, false},
        {"a JSON array", u"[1,2]"_s, false, false},
        {"an array payload", u"{\"payload\":[1],\"fetchedAt\":"_s + at + u"}"_s, false, false},
        {"a text fetchedAt", u"{\"payload\":{},\"fetchedAt\":\"yesterday\"}"_s, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putRaw(u"key"_s, c.text);
        const std::optional<CachedReport> read = m_cache->read(u"key"_s);
        EXPECT_EQ(read.has_value(), c.reads);
        if (read) {
            EXPECT_EQ(read->limitExceeded, c.limit);
        }
        // Checked for the cases that read as well as for those that do not: no read in this table
        // removes the record.
        EXPECT_TRUE(stored(u"key"_s));
    }
}

TEST_F(ReportCacheServiceTest, TheTextOfThePayloadReadsLikeItsObject)
{
    const QString at = QString::number(m_clock.now().toMillis());
    // This write is the cache's first use, so the records put in after it are past the opening
    // sweep, and the old one can be dropped just by its own read.
    m_cache->writeText(u"written"_s, GeneralLedger{}.toJsonText(), true);
    // The fields stand in another order than in the two records below, with the payload first and
    // a nested array inside it, so reading the text cannot depend on where the payload sits.
    putRaw(u"reordered"_s, u"{\"payload\":{\"a\":[1,\"x\"]},\"limitExceeded\":true,\"fetchedAt\":"_s + at + u"}"_s);
    putRaw(u"arrayPayload"_s, u"{\"fetchedAt\":"_s + at + u",\"limitExceeded\":false,\"payload\":[1]}"_s);
    putRaw(u"old"_s, u"{\"fetchedAt\":"_s + QString::number(m_clock.now().toMillis() - 31 * kDayMs)
                         + u",\"limitExceeded\":false,\"payload\":{}}"_s);
    for (const QString &key : {u"written"_s, u"reordered"_s}) {
        SCOPED_TRACE(key.toStdString());
        const std::optional<CachedReportText> text = m_cache->readText(key);
        const std::optional<CachedReport> object = m_cache->read(key);
        // Both readings must be present before they are compared; going on with an empty one would
        // be undefined behaviour.
        ASSERT_TRUE(text && object);
        EXPECT_EQ(QJsonDocument::fromJson(text->payloadJson).object(), object->payload);
        EXPECT_EQ(text->fetchedAt, object->fetchedAt);
        EXPECT_TRUE(text->limitExceeded);
        EXPECT_TRUE(object->limitExceeded);
    }
    EXPECT_EQ(GeneralLedger::fromJsonText(m_cache->readText(u"written"_s)->payloadJson), GeneralLedger{});
    EXPECT_FALSE(m_cache->readText(u"arrayPayload"_s));
    EXPECT_TRUE(stored(u"arrayPayload"_s));
    EXPECT_FALSE(m_cache->readText(u"old"_s));
    EXPECT_FALSE(stored(u"old"_s));
}

// JSON has no number for infinity. A write holding one is refused whole, even when the value sits
// inside a nested array, and the record already under the key stays as it was.
TEST_F(ReportCacheServiceTest, AReportWithAnAmountThatIsNoNumberIsNotKept)
{
    m_cache->write(u"k"_s, QJsonObject{{u"a"_s, 1}}, false);
    m_cache->write(u"k"_s, QJsonObject{{u"x"_s, QJsonArray{std::numeric_limits<double>::infinity()}}}, false);
    const std::optional<CachedReport> read = m_cache->read(u"k"_s);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->payload, (QJsonObject{{u"a"_s, 1}}));
}

// The three records are put in before the new run starts, so the sweep finds them already there.
// The broken one has no age to judge by and is left alone.
TEST_F(ReportCacheServiceTest, TheFirstOpeningInARunDropsEveryRecordOlderThanThirtyDays)
{
    putRaw(u"old"_s, recordAged(31 * kDayMs));
    putRaw(u"fresh"_s, recordAged(2 * kDayMs));
    putRaw(u"broken"_s, u"not json"_s);
    open();  // a new run over the same store
    // The key asked for belongs to none of the three records, which shows that the old one goes
    // without being read itself.
    EXPECT_FALSE(m_cache->read(u"fresh-other"_s));  // any first use opens the box
    EXPECT_FALSE(stored(u"old"_s));
    EXPECT_TRUE(stored(u"fresh"_s));
    EXPECT_TRUE(stored(u"broken"_s));
}

TEST_F(ReportCacheServiceTest, SignOutEmptiesTheBoxAndTheFileHoldsNoFigureInClear)
{
    m_cache->write(u"gl:abc:0:1000"_s, ledgerPayload(), false);
    // The checkpoint comes before the files are read, so that the search runs over the written
    // record.
    m_local->store()->checkpoint();
    QByteArray bytes;
    // Each file in the folder is searched, so a figure left in a side file beside the main one
    // would be found too.
    for (const QString &name : QDir(m_dir.filePath(u"hive"_s)).entryList(QDir::Files)) {
        QFile f(m_dir.filePath(u"hive/"_s + name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes += f.readAll();
    }
    // Without this, an empty read would let the two searches below pass with nothing checked.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(u"حيدر الكربلائي"_s.toUtf8()));
    EXPECT_FALSE(bytes.contains("7654321"));
    EXPECT_TRUE(m_local->box(ReportCacheService::kBoxName)->isEncrypted());

    // A new run, where the cache has not opened its box yet, signs out.
    open();
    norvale::waitFor(m_local->clearAllShopData());
    EXPECT_EQ(m_local->box(ReportCacheService::kBoxName)->size(), 0);
    EXPECT_FALSE(m_cache->read(u"gl:abc:0:1000"_s));
}

} // namespace
} // namespace norvale
