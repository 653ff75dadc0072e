// Each user's assistant conversations of a shop on the embedded backend, under its access rules.

#include "features/ai_assistant/data/ai_chat_repository.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/document_size.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "shared/features/access_sources.h"
#include "support/test_support.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Saves, lists and deletes conversations as different signed-in accounts and checks which calls
// the access rules refuse. Each test starts with a fresh backend in its own folder and two active
// employees of one shop, each with a client and a repository. Documents that a repository does not
// write, such as employees and usage, are set through the trusted database, and results are read
// from the database server, so neither depends on a client's rights. Update times come from a fake
// clock plus an offset chosen by the test.
const QString kShop = u"shop-1"_s;

class AiChatRepositoryTest : public ::testing::Test {
protected:
    // The order matters: the backend makes the clients, and each client signs in before its
    // repository is used. Two clients are needed because each holds its own signed-in user.
    void SetUp() override
    {
        cloud = std::make_unique<EmbeddedCloud>(EmbeddedCloud::Options{folder.filePath(u"data"_s), &clock});
        first = cloud->createClient();
        second = cloud->createClient();
        firstUid = member(*first, u"first@shop.iq"_s);
        secondUid = member(*second, u"second@shop.iq"_s);
        firstChats = std::make_unique<AiChatRepository>(first->database(), clock);
        secondChats = std::make_unique<AiChatRepository>(second->database(), clock);
    }
    QString member(EmbeddedCloudClient &client, const QString &email)
    {
        const QString uid = norvale::waitFor(client.auth().createUserWithEmailAndPassword(email, u"secret-123"_s)).user.uid;
        // This record makes the new account a member of the shop. The stranger in a later test has
        // an account but no such record, and is refused.
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, kShop, u"employees"_s, uid}),
                                                      {{u"id"_s, uid}, {u"shopId"_s, kShop}, {u"isActive"_s, true}}));
        return uid;
    }
    // `minutes` sets only the update time, counted from the fake clock; the list is sorted by it,
    // so a larger value means a place nearer the top.
    AiConversation conversation(const QString &id, const QString &uid, int minutes, int messages = 1)
    {
        AiConversation c;
        c.id = id;
        c.userId = uid;
        for (int i = 0; i < messages; ++i) {
            AgentMessage m;
            m.id = id + u'-' + QString::number(i);
            // Even positions are the user's, so message 0 gives the title.
            m.role = i % 2 ? AgentRole::assistant : AgentRole::user;
            m.text = u"رسالة "_s + QString::number(i);
            m.createdAt = clock.now().toDateTime().addSecs(i);
            c.messages.append(m);
        }
        c.title = AiConversation::titleFor(c.messages);
        c.createdAt = clock.now().toDateTime();
        c.updatedAt = clock.now().toDateTime().addSecs(60 * minutes);
        return c;
    }
    // Reads from the server and not through a client, so it also works for documents a client may
    // not see; no value means that no such document exists.
    std::optional<QVariantMap> stored(const QString &id)
    {
        const auto doc = cloud->databaseServer().read(CloudPath::fromSegments({u"shops"_s, kShop, u"ai_chats"_s, id}));
        return doc ? std::optional<QVariantMap>(doc->data) : std::nullopt;
    }
    // Turns the outcome into one text to compare: the error's code, or "ok". An exception that is
    // not a `CloudError` passes through and fails the test.
    static QString codeOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const CloudError &error) {
            return error.code();
        }
        return u"ok"_s;
    }

    // Members are destroyed in reverse order, so the repositories go first, then the clients and
    // the backend, and last the clock and folder that these were given.
    TempDir folder;
    FakeClock clock;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> first;
    std::unique_ptr<EmbeddedCloudClient> second;
    QString firstUid;
    QString secondUid;
    std::unique_ptr<AiChatRepository> firstChats;
    std::unique_ptr<AiChatRepository> secondChats;
};

TEST_F(AiChatRepositoryTest, TheListHoldsTheUsersFiftyNewestNewestFirstAndNeverAnothersChats)
{
    // Saved out of order, so the sort is the list's and not the saves'.
    for (int i = 0; i < 60; ++i) {
        // 37 and 60 share no factor, so the result takes each value from 0 to 59 once, in the
        // order 0, 37, 14, 51 and so on.
        const int minutes = (i * 37) % 60;
        norvale::waitFor(firstChats->save(kShop, conversation(u"a"_s + QString::number(minutes), firstUid, minutes)));
    }
    // These are newer than all of the first user's chats, so a list that forgot to filter by user
    // would show them at the top.
    for (int i = 0; i < 5; ++i)
        norvale::waitFor(secondChats->save(kShop, conversation(u"b"_s + QString::number(i), secondUid, 100 + i)));

    QList<AiConversation> list;
    // Counted separately because an empty list alone would not tell whether a delivery has come.
    int deliveries = 0;
    auto listener = firstChats->watch(
        kShop, firstUid, [&](const QList<AiConversation> &l) { list = l; ++deliveries; },
        [](const CloudError &error) { ADD_FAILURE() << error.what(); });
    ASSERT_TRUE(processEventsUntil([&] { return deliveries > 0; }));
    ASSERT_EQ(list.size(), 50);
    for (int i = 0; i < 50; ++i) {
        // The fifty run from a59 down to a10; a9 to a0 fall outside the limit.
        EXPECT_EQ(list[i].id, u"a"_s + QString::number(59 - i));
        EXPECT_EQ(list[i].userId, firstUid);
    }

    // A newer save moves to the top at once.
    norvale::waitFor(firstChats->save(kShop, conversation(u"a3"_s, firstUid, 500)));
    ASSERT_TRUE(processEventsUntil([&] { return !list.isEmpty() && list.first().id == u"a3"_s; }));
    // a3 was not among the fifty before, so its arrival pushes the oldest one, a10, out and the
    // size stays the same.
    EXPECT_EQ(list.size(), 50);
}

TEST_F(AiChatRepositoryTest, TheRulesKeepEachUsersConversationsToHimself)
{
    norvale::waitFor(secondChats->save(kShop, conversation(u"theirs"_s, secondUid, 1)));
    const CloudPath theirs = CloudPath::fromSegments({u"shops"_s, kShop, u"ai_chats"_s, u"theirs"_s});

    EXPECT_EQ(codeOf([&] { norvale::waitFor(first->database().get(theirs)); }), cloud_codes::permissionDenied);
    // A list that could show another's chat is refused whole; his own filter is not.
    EXPECT_EQ(codeOf([&] { norvale::waitFor(first->database().get(CloudQuery::collection(firstChats->_col(kShop)))); }),
              cloud_codes::permissionDenied);
    // Saving under an existing id with one's own user id would take the document over, so the
    // stored owner has to count and not just the new one.
    EXPECT_EQ(codeOf([&] { norvale::waitFor(firstChats->save(kShop, conversation(u"theirs"_s, firstUid, 2))); }),
              cloud_codes::permissionDenied);
    // This write names no user at all, so the refusal has to come from the owner already stored.
    EXPECT_EQ(codeOf([&] { norvale::waitFor(first->database().set(theirs, {{u"title"_s, u"x"_s}}, SetOptions::merge())); }),
              cloud_codes::permissionDenied);
    EXPECT_EQ(codeOf([&] { norvale::waitFor(firstChats->deleteConversation(kShop, u"theirs"_s)); }),
              cloud_codes::permissionDenied);
    // A new conversation must name its writer.
    EXPECT_EQ(codeOf([&] { norvale::waitFor(firstChats->save(kShop, conversation(u"forged"_s, secondUid, 2))); }),
              cloud_codes::permissionDenied);
    EXPECT_FALSE(stored(u"forged"_s));
    // The refused takeover has left the owner unchanged.
    EXPECT_EQ(stored(u"theirs"_s)->value(u"userId"_s), secondUid);

    // An account that is no member of the shop reaches nobody's chats, not even under his name.
    auto stranger = cloud->createClient();
    const QString strangerUid =
        norvale::waitFor(stranger->auth().createUserWithEmailAndPassword(u"x@shop.iq"_s, u"secret-123"_s)).user.uid;
    AiChatRepository strangerChats(stranger->database(), clock);
    EXPECT_EQ(codeOf([&] { norvale::waitFor(strangerChats.save(kShop, conversation(u"mine"_s, strangerUid, 1))); }),
              cloud_codes::permissionDenied);

    // The owner of the chats keeps every right over them.
    EXPECT_EQ(codeOf([&] { norvale::waitFor(secondChats->deleteConversation(kShop, u"theirs"_s)); }), u"ok"_s);
    EXPECT_FALSE(stored(u"theirs"_s));
}

TEST_F(AiChatRepositoryTest, ASaveMergesAndKeepsMembersTheStoredFormDoesNotWrite)
{
    norvale::waitFor(firstChats->save(kShop, conversation(u"c"_s, firstUid, 1, 2)));
    // Adds a member that `AiConversation` does not know, to see whether the next save drops it.
    norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, kShop, u"ai_chats"_s, u"c"_s}),
                                                  {{u"pinned"_s, true}}, SetOptions::merge()));
    norvale::waitFor(firstChats->save(kShop, conversation(u"c"_s, firstUid, 2, 3)));
    const QVariantMap data = *stored(u"c"_s);
    EXPECT_EQ(data.value(u"pinned"_s), true);
    EXPECT_EQ(data.value(u"messageCount"_s).toInt(), 3);
    // Merging works on the document's members, not inside the list: the second save's three
    // messages replace the first two instead of making five.
    EXPECT_EQ(data.value(u"messages"_s).toList().size(), 3);
}

TEST_F(AiChatRepositoryTest, ALongChatIsStoredAsItsNewestMessagesUnderTheBound)
{
    AiConversation c = conversation(u"long"_s, firstUid, 1, 3000);
    // The text alone comes to 3,000 × 601 = 1,803,000 bytes.
    for (AgentMessage &m : c.messages)
        m.text = QString(300, QChar(u'ع'));  // 601 bytes each: 3,000 of them do not fit
    // The size of a document includes its path, so the stored form cannot be computed from the
    // conversation alone.
    const CloudPath path = firstChats->_col(kShop).child(u"long"_s);
    const QVariantMap form = AiChatRepository::storedForm(path, c);
    const QVariantList kept = form.value(u"messages"_s).toList();
    EXPECT_LT(kept.size(), 3000);
    // A lower limit as well, so that a cut dropping far more than needed does not pass.
    EXPECT_GT(kept.size(), 1000);
    // The count follows the messages kept, not the 3,000 of the conversation.
    EXPECT_EQ(form.value(u"messageCount"_s).toLongLong(), kept.size());
    EXPECT_LE(DocumentSize::of(path, form), AiChatRepository::kMaxStoredBytes);
    EXPECT_EQ(kept.last().toMap().value(u"id"_s), c.messages.last().id);
    // The kept part is an unbroken tail: if 1,400 were kept, the first would be the message at
    // index 1,600.
    EXPECT_EQ(kept.first().toMap().value(u"id"_s), c.messages.at(3000 - kept.size()).id);
    // One more would not have fitted.
    QVariantList more = kept;
    // This is the newest of the dropped messages, the next one that would have been kept.
    more.prepend(c.messages.at(3000 - kept.size() - 1).toMap());
    QVariantMap bigger = form;
    bigger.insert(u"messages"_s, more);
    EXPECT_GT(DocumentSize::of(path, bigger), AiChatRepository::kMaxStoredBytes);

    norvale::waitFor(firstChats->save(kShop, c));
    // `save` has to store the same cut that `storedForm` computes.
    EXPECT_EQ(stored(u"long"_s)->value(u"messageCount"_s).toLongLong(), kept.size());
}

TEST_F(AiChatRepositoryTest, TheListIsEmptyWithoutAUserOrAShop)
{
    norvale::waitFor(firstChats->save(kShop, conversation(u"c"_s, firstUid, 1)));
    auto repository = std::make_shared<AiChatRepository>(first->database(), clock);
    // While the shop is loading there is no shop to list for, although a user is signed in and has
    // a saved chat.
    ManualShopSource shop(ShopState::loading());
    AiConversations feed(repository, shop, first->auth());
    // Gives the feed the chance to deliver something wrongly before the list is checked.
    drainEvents();
    EXPECT_TRUE(feed.conversations().isEmpty());

    shop.setShopState(ShopState::of(ShopAccess{kShop, u"owner"_s, {}}));
    ASSERT_TRUE(processEventsUntil([&] { return feed.conversations().size() == 1; }));

    shop.setShopState(ShopState::loading());
    // Checked without handling events in between: the list must empty in the same call that takes
    // the shop away.
    EXPECT_TRUE(feed.conversations().isEmpty());
    // The same shop coming back has to fill the list again, so the feed may not treat it as
    // already loaded.
    shop.setShopState(ShopState::of(ShopAccess{kShop, u"owner"_s, {}}));
    ASSERT_TRUE(processEventsUntil([&] { return feed.conversations().size() == 1; }));

    norvale::waitFor(first->auth().signOut());
    drainEvents();
    EXPECT_TRUE(feed.conversations().isEmpty());
    // Signing out ends the list without counting as a failure, though the user's right to read is
    // gone.
    EXPECT_FALSE(feed.failed());
}

TEST_F(AiChatRepositoryTest, TheMonthsUsageIsReadFromTheShopAndTheMonthsDocument)
{
    // Months are counted in UTC. 23:30 on 31 March, one hour behind UTC, is already 00:30 on 1
    // April; 01:00 on 1 January, three hours ahead, is still 22:00 on 31 December.
    EXPECT_EQ(AiChatRepository::monthKey(QDateTime(QDate(2026, 3, 31), QTime(23, 30), QTimeZone(-3600))), u"2026-04"_s);
    EXPECT_EQ(AiChatRepository::monthKey(QDateTime(QDate(2026, 1, 1), QTime(1, 0), QTimeZone(10800))), u"2025-12"_s);

    // The shop has no cap of its own here, so the default of 600 applies.
    norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, u"o"_s}}));
    EXPECT_EQ(norvale::waitFor(firstChats->monthlyPointCap(kShop)), 600);
    // A fraction is cut off and not rounded: 250.9 gives 250.
    norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, kShop}),
                                                  {{u"aiMonthlyPointCap"_s, 250.9}}, SetOptions::merge()));
    EXPECT_EQ(norvale::waitFor(firstChats->monthlyPointCap(kShop)), 250);
    // A cap of the wrong type is an error and does not fall back to 600 as a missing one does.
    norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, kShop}),
                                                  {{u"aiMonthlyPointCap"_s, u"many"_s}}, SetOptions::merge()));
    EXPECT_THROW(norvale::waitFor(firstChats->monthlyPointCap(kShop)), FormatError);

    // Starts at a value that is no valid count, so reaching 0 proves that the missing usage
    // document was reported as zero points.
    int points = -1;
    auto listener = firstChats->watchMonthlyPoints(kShop, u"2026-03"_s, [&](int p) { points = p; },
                                                   [](const CloudError &error) { ADD_FAILURE() << error.what(); });
    ASSERT_TRUE(processEventsUntil([&] { return points == 0; }));
    norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, kShop, u"ai_usage"_s, u"2026-03"_s}),
                                                  {{u"points"_s, 510}}));
    ASSERT_TRUE(processEventsUntil([&] { return points == 510; }));
}

} // namespace
} // namespace norvale::test
