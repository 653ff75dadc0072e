/*
 * Exercises document ids built from a type prefix, the Iraq day, a running number and a random
 * tail. The number comes from a counter that the preferences keep per document type and day, so
 * the tests check both the id text and the stored counter. A fake clock sets the day and a
 * temporary ini file holds the counters. Beyond the format, the tests cover the change of day,
 * calls from several threads, blocks of ids, the drawing of the tail and a store that fails to
 * write.
 */
#include "core/utils/arabic_id_provider.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// 2026-12-14 20:59:59.999 UTC is 23:59:59.999 in Iraq.
const Timestamp kBeforeIraqMidnight = Timestamp::fromIso(u"2026-12-14T20:59:59.999Z").value();

class IdGeneratorTest : public ::testing::Test {
protected:
    QString iniPath() const { return m_dir.filePath(u"preferences.ini"_s); }

    // Declaration order matters: the preferences take their path from m_dir, and the generator
    // takes the preferences and the clock, so each must be built before its user.
    test::TempDir m_dir;
    FakeClock m_clock{kBeforeIraqMidnight};
    std::shared_ptr<PreferencesStore> m_preferences = std::make_shared<PreferencesStore>(iniPath());
    UnifiedArabicIdGenerator m_generator{m_preferences, m_clock};
};

// Reads the number back out of an id. The third dash-separated part is in Arabic-Indic digits,
// which start at U+0660, so each is shifted to ASCII before toInt: "٠٠٧" becomes "007" and gives
// 7.
int sequenceOf(const QString &id)
{
    const QString digits = id.section(u'-', 2, 2);
    QString ascii;
    for (QChar c : digits)
        ascii.append(QChar(u'0' + (c.unicode() - 0x0660)));
    return ascii.toInt();
}

TEST_F(IdGeneratorTest, IdsHaveThePrefixTheIraqDayInArabicIndicDigitsTheNumberAndASecureTail)
{
    // \A and \z tie the pattern to the whole id, and {3,} lets the number grow past its three
    // padded digits.
    const QRegularExpression pattern(u"\\A(\\S+)-[٠-٩]{8}-[٠-٩]{3,}-[a-z0-9]{6}\\z"_s);
    for (DocumentType type : kAllDocumentTypes) {
        const QString id = m_generator.generateId(type);
        SCOPED_TRACE(id.toStdString());
        const auto match = pattern.match(id);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(1), documentTypePrefix(type));
        EXPECT_EQ(id.section(u'-', 1, 1), u"٢٠٢٦١٢١٤"_s);
        EXPECT_EQ(id.section(u'-', 2, 2), u"٠٠١"_s);  // kinds count independently
    }
    EXPECT_EQ(m_preferences->getInt(u"sequence_sale_20261214"_s), 1);
    EXPECT_EQ(m_preferences->getInt(u"sequence_returnTx_20261214"_s), 1);
    EXPECT_TRUE(m_generator.generateId(DocumentType::sale).startsWith(u"بيع-٢٠٢٦١٢١٤-٠٠٢-"_s));
}

TEST_F(IdGeneratorTest, TheDayRollsOverAtIraqMidnightWhateverTheMachinesZone)
{
    m_generator.generateId(DocumentType::sale);
    m_generator.generateId(DocumentType::sale);
    m_clock.advance(std::chrono::milliseconds(1));  // 00:00 of the 15th in Iraq, still the 14th in UTC
    const QString id = m_generator.generateId(DocumentType::sale);
    EXPECT_TRUE(id.startsWith(u"بيع-٢٠٢٦١٢١٥-٠٠١-"_s)) << id.toStdString();
    EXPECT_EQ(m_preferences->getInt(u"sequence_sale_20261215"_s), 1);
    // The new day counts under its own key, so the old counter keeps its 2 while the new one
    // starts at 1.
    EXPECT_EQ(m_preferences->getInt(u"sequence_sale_20261214"_s), 2);  // past days stay
}

TEST_F(IdGeneratorTest, TwoHundredConcurrentCallsGetTwoHundredConsecutiveNumbers)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 25;
    // Sized before the threads start and not resized afterwards, so each thread can append to its
    // own list without a lock.
    std::vector<QStringList> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                made[t].append(m_generator.generateId(DocumentType::sale));
        });
    }
    for (auto &thread : threads)
        thread.join();
    QSet<int> numbers;
    for (const QStringList &list : made) {
        for (const QString &id : list)
            numbers.insert(sequenceOf(id));
    }
    // 8 threads times 25 ids is 200. A set of that size rules out duplicates, and finding each of
    // 1 to 200 rules out gaps.
    EXPECT_EQ(numbers.size(), 200);
    for (int n = 1; n <= 200; ++n)
        EXPECT_TRUE(numbers.contains(n)) << n;
    EXPECT_EQ(m_preferences->getInt(u"sequence_sale_20261214"_s), 200);
}

TEST_F(IdGeneratorTest, IdsAskedForAtOnceTakeTheNextNumbersAndStoreTheCounterOnce)
{
    m_generator.generateId(DocumentType::costLayer);
    // The single call above took 1, so the block covers 2 to 4 and the next single id gets 5.
    const QStringList block = m_generator.generateIds(DocumentType::costLayer, 3);
    ASSERT_EQ(block.size(), 3);
    EXPECT_EQ(sequenceOf(block[0]), 2);
    EXPECT_EQ(sequenceOf(block[1]), 3);
    EXPECT_EQ(sequenceOf(block[2]), 4);
    EXPECT_EQ(m_preferences->getInt(u"sequence_costLayer_20261214"_s), 4);
    EXPECT_EQ(sequenceOf(m_generator.generateId(DocumentType::costLayer)), 5);
    // Asking for no ids must not use up a number: the counter stays at 5.
    EXPECT_TRUE(m_generator.generateIds(DocumentType::costLayer, 0).isEmpty());
    EXPECT_EQ(m_preferences->getInt(u"sequence_costLayer_20261214"_s), 5);
}

TEST_F(IdGeneratorTest, TheThousandthIdHasFourDigits)
{
    // Seeds the counter for the fake clock's Iraq day, so the next product id steps from 999 to
    // 1000 without a thousand calls.
    m_preferences->setInt(u"sequence_product_20261214"_s, 999);
    ArabicIdProvider ids(m_generator);
    EXPECT_EQ(ids.generateProductId().section(u'-', 2, 2), u"١٠٠٠"_s);
    EXPECT_TRUE(ids.generateReturnId().startsWith(u"مرتجع-"_s));
}

TEST(IdGeneratorRandomTest, BytesFrom252OnAreDrawnAgainSoEveryCharacterIsEquallyLikely)
{
    test::TempDir dir;
    FakeClock clock;
    // 252..255 would map to a..d again; they are thrown away.
    const std::vector<quint8> bytes{255, 0, 252, 35, 36, 253, 251, 254, 71, 1};
    size_t next = 0;
    // Each kept byte picks a character by its remainder modulo 36, with a to z as 0 to 25 and the
    // digits as 26 to 35. 252 is 7 × 36, so bytes below it spread evenly. Here 0, 35, 36, 251, 71
    // and 1 are kept and leave 0, 35, 0, 35, 35 and 1: "a9a99b".
    UnifiedArabicIdGenerator generator(std::make_shared<PreferencesStore>(dir.filePath(u"p.ini"_s)), clock,
                                       [&] { return bytes.at(next++ % bytes.size()); });
    EXPECT_TRUE(generator.generateId(DocumentType::brand).endsWith(u"-a9a99b"_s));
}

TEST(IdGeneratorFailureTest, AStoreThatCanNotBeWrittenFailsTheCallAndLaterCallsGoOn)
{
    test::TempDir dir;
    FakeClock clock;
    const QString path = dir.filePath(u"prefs.ini"_s);
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file belongs: every write fails
    auto preferences = std::make_shared<PreferencesStore>(path);
    UnifiedArabicIdGenerator generator(preferences, clock);
    EXPECT_THROW(generator.generateId(DocumentType::sale), PreferencesError);
    EXPECT_FALSE(preferences->getInt(u"sequence_sale_20251206"_s).has_value());

    // With the folder gone the same generator can write again. Getting 1 shows that the failed
    // call used up no number.
    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_EQ(sequenceOf(generator.generateId(DocumentType::sale)), 1);
}

} // namespace
} // namespace norvale
