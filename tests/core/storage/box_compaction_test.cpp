/*
 * Checks when deletions make a box compact the database file. The rule in the box's options is
 * asked with the entries left and the deletions counted so far; when it says yes, the file shrinks
 * and the count returns to 0. recordingRule logs those questions, fill writes values big enough to
 * show in the file size, and fileSize measures it. The tests delete singly, in bulk, in a write
 * group and by clearing, and also across a reopened store.
 */
#include "storage_test_support.h"

#include "support/test_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using norvale::Box;
using norvale::BoxOptions;
using norvale::BoxStore;
using norvale::WriteGroup;

namespace {

// One question put to the rule. entryCount is taken after the deletion: the first removal from 200
// entries gives {199, 1}.
struct RuleCall {
    int entryCount;
    int deletedCount;
    bool operator==(const RuleCall &) const = default;
};

// The house rule: compact once more than 50 entries were deleted; the entry count plays no part.
BoxOptions recordingRule(std::vector<RuleCall> &calls)
{
    BoxOptions options;
    options.cipherKey = norvale::test::fixedKey('c');
    // Holds the vector by reference, so the vector must outlive every call of the rule.
    options.compactionRule = [&calls](int entryCount, int deletedCount) {
        calls.push_back({entryCount, deletedCount});
        return deletedCount > 50;
    };
    return options;
}

QString keyOf(int i)
{
    // Padding to four digits keeps text order and number order the same up to m9999.
    return u"m"_s + QString::number(i).rightJustified(4, QChar(u'0'));
}

void fill(Box &box, int count)
{
    QMap<QString, QVariant> entries;
    for (int i = 0; i < count; ++i)
        entries.insert(keyOf(i), QByteArray(3000, static_cast<char>('a' + i % 26)));
    box.putAll(entries);
}

qint64 fileSize(BoxStore &store)
{
    // Recent writes sit in the write-ahead log; without the checkpoint the main file's size would
    // not show them.
    store.checkpoint();
    return QFileInfo(store.databasePath()).size();
}

QStringList firstKeys(int from, int count)
{
    QStringList keys;
    for (int i = from; i < from + count; ++i)
        keys.append(keyOf(i));
    return keys;
}

} // namespace

TEST(BoxCompactionTest, FiftyDeletionsKeepTheFileAndTheFiftyFirstCompactsIt)
{
    norvale::test::TempDir dir;
    BoxStore store(dir.path());
    std::vector<RuleCall> calls;
    auto box = store.openBox(u"inventory_movements"_s, recordingRule(calls));
    fill(*box, 200);
    const qint64 full = fileSize(store);

    for (int i = 0; i < 50; ++i)
        box->remove(keyOf(i));
    ASSERT_EQ(calls.size(), 50u);
    EXPECT_EQ(calls.front(), (RuleCall{199, 1}));
    EXPECT_EQ(calls.back(), (RuleCall{150, 50}));
    box->remove(u"never-there"_s);  // deletes nothing, so counts nothing
    EXPECT_EQ(calls.back(), (RuleCall{150, 50}));
    EXPECT_EQ(box->deletedCount(), 50);
    EXPECT_EQ(fileSize(store), full) << "the file was compacted before the rule allowed it";

    // The 51st deletion: 51 > 50 holds for the first time.
    box->remove(keyOf(50));
    EXPECT_EQ(calls.back(), (RuleCall{149, 51}));
    EXPECT_EQ(box->deletedCount(), 0);
    const qint64 compacted = fileSize(store);
    // The payload alone is 51 * 3000 = 153000 bytes, and the file must shrink by more than that.
    EXPECT_LT(compacted, full - 51 * 3000) << "51 values of 3000 bytes were given back";
    EXPECT_EQ(box->size(), 149);
}

TEST(BoxCompactionTest, DeletionCountsSurviveReopeningWhateverTheWayOfDeleting)
{
    using Deleter = std::function<void(BoxStore &, Box &, const QStringList &)>;
    struct Case {
        const char *label;
        Deleter remove;
    };
    const Case cases[] = {
        {"one by one", [](BoxStore &, Box &box, const QStringList &keys) { for (const QString &k : keys) box.remove(k); }},
        {"removeAll", [](BoxStore &, Box &box, const QStringList &keys) { box.removeAll(keys); }},
        {"one by one in a write group",
         [](BoxStore &store, Box &box, const QStringList &keys) {
             WriteGroup group(store);
             for (const QString &k : keys)
                 box.remove(k);
             group.commit();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        norvale::test::TempDir dir;
        std::vector<RuleCall> calls;
        {
            // The inner scope closes box and store, so the count below has to come from disk.
            BoxStore store(dir.path());
            auto box = store.openBox(u"sales"_s, recordingRule(calls));
            fill(*box, 100);
            c.remove(store, *box, firstKeys(0, 30));
            EXPECT_EQ(box->deletedCount(), 30);
        }
        BoxStore store(dir.path());
        auto box = store.openBox(u"sales"_s, recordingRule(calls));
        EXPECT_EQ(box->deletedCount(), 30) << "deletions recorded before the restart were lost";
        const qint64 before = fileSize(store);
        calls.clear();
        // 30 deletions from before plus 21 now make 51, which leaves 100 - 51 = 49 entries.
        c.remove(store, *box, firstKeys(30, 21));
        ASSERT_FALSE(calls.empty());
        // Just the last question is compared, because how often the rule is asked may differ
        // between the ways of deleting.
        EXPECT_EQ(calls.back(), (RuleCall{49, 51}));
        EXPECT_EQ(box->deletedCount(), 0);
        EXPECT_LT(fileSize(store), before);
    }
}

TEST(BoxCompactionTest, ClearingCountsEveryEntryItHeld)
{
    norvale::test::TempDir dir;
    BoxStore store(dir.path());
    std::vector<RuleCall> calls;
    auto small = store.openBox(u"cash"_s, recordingRule(calls));
    fill(*small, 50);
    EXPECT_EQ(small->clear(), 50);
    EXPECT_EQ(calls.back(), (RuleCall{0, 50}));
    EXPECT_EQ(small->deletedCount(), 50);

    auto large = store.openBox(u"sales"_s, recordingRule(calls));
    fill(*large, 51);
    const qint64 before = fileSize(store);
    EXPECT_EQ(large->clear(), 51);
    // Each box counts for itself: the 50 deletions of the other box in this store are not added to
    // these 51.
    EXPECT_EQ(calls.back(), (RuleCall{0, 51}));
    EXPECT_EQ(large->deletedCount(), 0);
    EXPECT_LT(fileSize(store), before);
}
