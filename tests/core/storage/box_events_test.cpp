#include "storage_test_support.h"

#include "support/test_support.h"

#include <QPoint>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;
using norvale::Box;
using norvale::BoxEvent;
using norvale::BoxStore;
using norvale::BoxStoreError;
using norvale::WriteGroup;
using norvale::test::sameValue;

namespace {

class EventLog {
public:
    explicit EventLog(Box &box)
    {
        QObject::connect(&box, &Box::changed, &m_context, [this](const BoxEvent &event) { m_events.push_back(event); });
    }
    // "key=value" for a write, "key deleted" for a deletion, in emission order.
    QStringList take()
    {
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

    box->put(u"p1"_s, QVariantMap{{u"n"_s, 1}});
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_FALSE(log.events().front().deleted);
    EXPECT_TRUE(sameValue(QVariantMap{{u"n"_s, QVariant::fromValue<qint64>(1)}}, log.events().front().value));
    log.take();

    box->putAll({{u"p3"_s, u"c"_s}, {u"p2"_s, u"b"_s}});
    EXPECT_EQ(log.take(), (QStringList{u"p2=b"_s, u"p3=c"_s}));

    box->remove(u"p2"_s);
    box->remove(u"p2"_s);  // already gone: nothing changed, nothing to tell
    EXPECT_EQ(log.take(), QStringList{u"p2 deleted"_s});

    box->removeAll({u"p1"_s, u"absent"_s});
    EXPECT_EQ(log.take(), QStringList{u"p1 deleted"_s});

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
        box->put(u"kept"_s, 1);
        EventLog log(*box);

        EXPECT_THROW(box->put(u"bad"_s, kRefused), BoxStoreError);
        EXPECT_THROW(box->put(u"kept"_s, QVariantMap{{u"inner"_s, QVariantList{kRefused}}}), BoxStoreError);
        EXPECT_THROW(box->putAll({{u"good"_s, 2}, {u"worse"_s, kRefused}}), BoxStoreError);
        EXPECT_THROW(box->put(u"big"_s, QVariant::fromValue(std::numeric_limits<quint64>::max())), BoxStoreError);
        EXPECT_TRUE(log.take().isEmpty());
        EXPECT_EQ(box->keys(), QStringList{u"kept"_s});
        EXPECT_TRUE(sameValue(QVariant::fromValue<qint64>(1), box->get(u"kept"_s)));

        box->close();
        EXPECT_THROW(box->put(u"late"_s, 3), BoxStoreError);
        EXPECT_TRUE(log.take().isEmpty());
    }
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
        EXPECT_TRUE(salesLog.take().isEmpty());
        EXPECT_TRUE(cashLog.take().isEmpty());
        group.commit();
    }
    EXPECT_EQ(salesLog.take(), (QStringList{u"s1=a"_s, u"old deleted"_s}));
    EXPECT_EQ(cashLog.take(), QStringList{u"c1=b"_s});

    {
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
        cash->put(u"c2"_s, u"b"_s);
        EXPECT_THROW(outer.commit(), BoxStoreError);
    }
    EXPECT_TRUE(salesLog.take().isEmpty());
    EXPECT_TRUE(cashLog.take().isEmpty());
}
