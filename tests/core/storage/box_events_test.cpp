/*
 * Exercises the change signal of a box: which events a listener gets, in what order, and at what
 * moment. The first three tests attach a small recording listener, perform writes and compare the
 * drained log with literal text lines. The last one replays short write scripts twice in separate
 * temporary directories, once directly and once inside a write group, then compares events, live
 * content and reopened content. In each test the listener is attached after any seeding writes, so
 * the seeds stay out of the comparison.
 */
#include "storage_test_support.h"

#include "support/test_support.h"

#include <QPoint>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using norvale::Box;
using norvale::BoxEvent;
using norvale::BoxStore;
using norvale::BoxStoreError;
using norvale::WriteGroup;
using norvale::test::sameValue;

namespace {

// Records the events of one box from construction until the log is destroyed. The callback
// captures this, so a log must stay where it was built; its QObject member rules out copying in
// any case.
class EventLog {
public:
    explicit EventLog(Box &box)
    {
        // The member object serves as the connection's context: when the log dies, Qt drops the
        // connection, and a box that outlives the log can't call into freed memory.
        QObject::connect(&box, &Box::changed, &m_context, [this](const BoxEvent &event) { m_events.push_back(event); });
    }
    // "key=value" for a write, "key deleted" for a deletion, in emission order.
    QStringList take()
    {
        // Draining empties the log, so each expectation covers just the writes since the previous
        // take(). A deletion that still carries a value gets a different text, which makes a
        // comparison with the plain "key deleted" line fail.
        QStringList lines;
        for (const BoxEvent &e : m_events) {
            if (e.deleted)
                lines.append(e.key + (e.value.isValid() ? u" deleted with a value"_s : u" deleted"_s));
            else
                lines.append(e.key + u'=' + e.value.toString());
        }
        m_events.clear();
        return lines;
    }
    // Gives the raw events when text isn't enough, as for map values. References into it go stale
    // at the next take().
    const std::vector<BoxEvent> &events() const { return m_events; }

private:
    QObject m_context;
    std::vector<BoxEvent> m_events;
};

const QVariant kRefused = QVariant::fromValue(QPoint(1, 2));  // a type no box keeps

} // namespace

TEST(BoxEventsTest, EveryWriteAndDeletionEmitsItsKeyValueAndFlag)
{
    norvale::test::TempDir dir;
    BoxStore store(dir.path());
    auto box = store.openBox(u"products"_s, {norvale::test::fixedKey('e'), {}});
    EventLog log(*box);

    box->put(u"p1"_s, u"سكر"_s);
    EXPECT_EQ(log.take(), QStringList{u"p1=سكر"_s});

    // A map has no useful toString(), so this event is inspected directly. The int 1 goes in and
    // is compared as a qint64 1. The log is drained afterwards so this event doesn't leak into the
    // next check.
    box->put(u"p1"_s, QVariantMap{{u"n"_s, 1}});
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_FALSE(log.events().front().deleted);
    EXPECT_TRUE(sameValue(QVariantMap{{u"n"_s, QVariant::fromValue<qint64>(1)}}, log.events().front().value));
    log.take();

    // p3 is listed first, but the entries travel in a QMap, which sorts them, hence p2 before p3
    // in the log.
    box->putAll({{u"p3"_s, u"c"_s}, {u"p2"_s, u"b"_s}});
    EXPECT_EQ(log.take(), (QStringList{u"p2=b"_s, u"p3=c"_s}));

    box->remove(u"p2"_s);
    box->remove(u"p2"_s);  // already gone: nothing changed, nothing to tell
    EXPECT_EQ(log.take(), QStringList{u"p2 deleted"_s});

    // Of the two keys one exists, and that one alone is told.
    box->removeAll({u"p1"_s, u"absent"_s});
    EXPECT_EQ(log.take(), QStringList{u"p1 deleted"_s});

    // p1 and p2 are gone by now, so p3 and the new p4 are what clear() counts and reports, in key
    // order after the put's own event.
    box->put(u"p4"_s, u"d"_s);
    EXPECT_EQ(box->clear(), 2);
    EXPECT_EQ(log.take(), (QStringList{u"p4=d"_s, u"p3 deleted"_s, u"p4 deleted"_s}));
}

TEST(BoxEventsTest, AFailedWriteEmitsNothingAndWritesNothing)
{
    norvale::test::TempDir dir;
    {
        BoxStore store(dir.path());
        auto box = store.openBox(u"products"_s);
        // Written before the log is attached, this entry is the baseline: it must keep its value 1
        // through the failed overwrite below.
        box->put(u"kept"_s, 1);
        EventLog log(*box);

        // Four ways to be refused: an unsupported type at the top, the same type buried in a list
        // inside a map, a batch with one bad entry, and an unsigned number above the qint64 range.
        // In the batch "good" sorts before "worse", so the key check below also proves that a
        // storable entry doesn't slip in ahead of the refused one.
        EXPECT_THROW(box->put(u"bad"_s, kRefused), BoxStoreError);
        EXPECT_THROW(box->put(u"kept"_s, QVariantMap{{u"inner"_s, QVariantList{kRefused}}}), BoxStoreError);
        EXPECT_THROW(box->putAll({{u"good"_s, 2}, {u"worse"_s, kRefused}}), BoxStoreError);
        EXPECT_THROW(box->put(u"big"_s, QVariant::fromValue(std::numeric_limits<quint64>::max())), BoxStoreError);
        EXPECT_TRUE(log.take().isEmpty());
        EXPECT_EQ(box->keys(), QStringList{u"kept"_s});
        EXPECT_TRUE(sameValue(QVariant::fromValue<qint64>(1), box->get(u"kept"_s)));

        // The listener is still connected here, so silence after this failed put comes from the
        // box and not from a dropped connection.
        box->close();
        EXPECT_THROW(box->put(u"late"_s, 3), BoxStoreError);
        EXPECT_TRUE(log.take().isEmpty());
    }
    // The first store has left its scope, so these keys come from the files and not from its
    // memory.
    BoxStore store(dir.path());
    EXPECT_EQ(store.openBox(u"products"_s)->keys(), QStringList{u"kept"_s});
}

TEST(BoxEventsTest, AWriteGroupEmitsOnlyWhenItCommits)
{
    norvale::test::TempDir dir;
    BoxStore store(dir.path());
    auto sales = store.openBox(u"sales"_s);
    auto cash = store.openBox(u"cash_movements"_s);
    sales->put(u"old"_s, u"x"_s);
    EventLog salesLog(*sales), cashLog(*cash);

    {
        WriteGroup group(store);
        sales->put(u"s1"_s, u"a"_s);
        sales->remove(u"old"_s);
        cash->put(u"c1"_s, u"b"_s);
        // The group is still open: the writes were accepted but are not yet told. Draining here
        // also ensures that the lines checked after the commit were emitted by the commit.
        EXPECT_TRUE(salesLog.take().isEmpty());
        EXPECT_TRUE(cashLog.take().isEmpty());
        group.commit();
    }
    EXPECT_EQ(salesLog.take(), (QStringList{u"s1=a"_s, u"old deleted"_s}));
    EXPECT_EQ(cashLog.take(), QStringList{u"c1=b"_s});

    {
        // Leaving the scope without commit() undoes the group. Had it been told, the log would
        // show s2=a and a deletion of c1.
        WriteGroup group(store);
        sales->put(u"s2"_s, u"a"_s);
        cash->clear();
    }  // rolled back
    {
        WriteGroup outer(store);
        {
            WriteGroup inner(store);
            sales->put(u"s3"_s, u"a"_s);
        }  // inner rolled back
        // The inner group ended uncommitted, which dooms the outer one: its commit throws, and
        // even this later write to the other box goes untold.
        cash->put(u"c2"_s, u"b"_s);
        EXPECT_THROW(outer.commit(), BoxStoreError);
    }
    EXPECT_TRUE(salesLog.take().isEmpty());
    EXPECT_TRUE(cashLog.take().isEmpty());
}

namespace {

// One write of a script: put (one entry), putAll, remove or clear, on box "a" or "b".
struct Write {
    // 'a' selects the first box and any other character the second. Put and Remove use key, Put
    // and PutAll use entries, Clear uses neither.
    char box;
    enum class Kind { Put, PutAll, Remove, Clear } kind;
    QMap<QString, QVariant> entries;
    QString key;
};

Write put(char box, const QString &key, const QVariant &value) { return {box, Write::Kind::Put, {{key, value}}, key}; }
Write putAll(char box, QMap<QString, QVariant> entries) { return {box, Write::Kind::PutAll, std::move(entries), {}}; }
Write removeKey(char box, const QString &key) { return {box, Write::Kind::Remove, {}, key}; }
Write clearBox(char box) { return {box, Write::Kind::Clear, {}, {}}; }

struct Outcome {
    QStringList events;  // "a:key=value" / "a:key deleted", in emission order over both boxes
    QStringList mirror;  // "a:key=value" from the mirrors after the writes
    QStringList disk;    // the same, from the store opened again
};

// Lists box a and then box b, each in the order of its keys. The cipher key must match the one
// run() opens the boxes with, as both reach the same files.
QStringList contentOf(BoxStore &store)
{
    QStringList lines;
    for (const QString &name : {u"a"_s, u"b"_s}) {
        auto box = store.openBox(name, {norvale::test::fixedKey('o'), {}});
        for (const QString &key : box->keys())
            lines.append(name + u':' + key + u'=' + box->get(key).toString());
    }
    return lines;
}

// Plays one script on freshly seeded boxes and reports what was told and kept. Each call has its
// own directory, so a grouped and an ungrouped run start from the same state and their outcomes
// can be compared directly.
Outcome run(const QList<Write> &script, bool grouped)
{
    norvale::test::TempDir dir;
    Outcome outcome;
    {
        BoxStore store(dir.path());
        std::shared_ptr<Box> boxes[2] = {store.openBox(u"a"_s, {norvale::test::fixedKey('o'), {}}),
                                         store.openBox(u"b"_s, {norvale::test::fixedKey('o'), {}})};
        boxes[0]->putAll({{u"k1"_s, u"old1"_s}, {u"k2"_s, u"old2"_s}});
        boxes[1]->put(u"k1"_s, u"oldb"_s);
        // Declared after the boxes, so it is destroyed before them and ends both connections while
        // they still exist. Both callbacks append to one list, which is what preserves the order
        // across boxes.
        QObject context;
        for (const auto &box : boxes) {
            QObject::connect(box.get(), &Box::changed, &context, [&outcome, name = box->name()](const BoxEvent &e) {
                outcome.events.append(name + u':' + e.key + (e.deleted ? u" deleted"_s : u'=' + e.value.toString()));
            });
        }
        // Left empty for the ungrouped run, so the same loop serves both modes.
        std::optional<WriteGroup> group;
        if (grouped)
            group.emplace(store);
        for (const Write &w : script) {
            Box &box = *boxes[w.box == 'a' ? 0 : 1];
            switch (w.kind) {
            case Write::Kind::Put: box.put(w.key, w.entries.value(w.key)); break;
            case Write::Kind::PutAll: box.putAll(w.entries); break;
            case Write::Kind::Remove: box.remove(w.key); break;
            case Write::Kind::Clear: box.clear(); break;
            }
        }
        // Must come before the mirror is read, since otherwise the group's events would be missing
        // from the outcome and its writes still undecided.
        if (group)
            group->commit();
        outcome.mirror = contentOf(store);
    }
    BoxStore again(dir.path());
    outcome.disk = contentOf(again);
    return outcome;
}

} // namespace

// A group's writes reach the listeners at its commit exactly as the same writes made one by one
// would have: every event once, in the order written, across boxes; and mirror and disk agree.
TEST(BoxEventsTest, AGroupTellsEveryWriteOnceInTheOrderItWasMade)
{
    // The scripts cover interleaved boxes, one key rewritten repeatedly, batches, clears amid
    // writes, and removal followed by return. In the fourth, clearing a tells k1, k2 and k5
    // deleted: the two seeds plus the put just before it, while k6 comes later and survives.
    const QList<QList<Write>> scripts{
        {put('a', u"k3"_s, u"n3"_s), put('b', u"k2"_s, u"nb"_s), put('a', u"k1"_s, u"n1"_s)},
        {put('a', u"k1"_s, u"first"_s), put('a', u"k1"_s, u"second"_s), removeKey('a', u"k1"_s), put('a', u"k1"_s, u"third"_s)},
        {putAll('a', {{u"k4"_s, u"x"_s}, {u"k0"_s, u"y"_s}}), put('a', u"k4"_s, u"z"_s), removeKey('a', u"absent"_s)},
        {put('a', u"k5"_s, u"p"_s), clearBox('a'), put('a', u"k6"_s, u"q"_s), put('b', u"k1"_s, u"r"_s), clearBox('b')},
        {removeKey('b', u"k1"_s), put('b', u"k1"_s, u"back"_s), putAll('b', {{u"k1"_s, u"again"_s}})},
    };
    for (qsizetype i = 0; i < scripts.size(); ++i) {
        SCOPED_TRACE(i);
        const Outcome oneByOne = run(scripts[i], false);
        const Outcome grouped = run(scripts[i], true);
        EXPECT_EQ(grouped.events, oneByOne.events);
        EXPECT_EQ(grouped.mirror, oneByOne.mirror);
        EXPECT_EQ(grouped.disk, grouped.mirror);
        EXPECT_EQ(oneByOne.disk, oneByOne.mirror);
    }
    // The same key written, removed and written again in one group: told four times, in order.
    EXPECT_EQ(run(scripts[1], true).events,
              (QStringList{u"a:k1=first"_s, u"a:k1=second"_s, u"a:k1 deleted"_s, u"a:k1=third"_s}));
}
