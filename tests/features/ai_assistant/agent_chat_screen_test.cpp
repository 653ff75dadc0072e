// The assistant's chat page under QTest, with the chat's controller over a scripted service and
// its conversations on the embedded backend.

#include "features/ai_assistant/presentation/agent_chat_screen.h"

#include "chat_harness.h"
#include "core/config/preferences_store.h"
#include "support/test_support.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Exercises the chat page by clicks, keys and drags, then checks both what the page shows and what
// reaches the controller. A test sets up its replies, shop or connection on the harness, calls
// open() to build the page over the fixture's services, and reads the results from the page, the
// controller state and the harness's recorded turns. The page holds plain pointers to the
// fixture's objects, so listConversations() has to run before open() where the history is wanted.
// Sending and loading finish through the event loop, so tests wait on a condition or drain events
// first, and fades and slides move with the harness clock.
class AgentChatScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store lies in the harness's own folder, so a flag written by one test stays out of
        // the user's settings.
        preferences = std::make_unique<PreferencesStore>(harness.folder.filePath(u"preferences.ini"_s));
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(800, 640);
    }
    // With settle false the queued events stay undelivered, which lets a test see the state before
    // the first load has finished. The window owns the page as its parent, so nothing here deletes
    // it.
    AgentChatScreen *open(bool settle = true)
    {
        AgentChatScreen::Services services;
        services.views.controller = harness.controller.get();
        services.views.products = harness.products;
        services.views.clock = &harness.clock;
        // This is null unless listConversations() has run, because the pointer is taken here and
        // is not updated later.
        services.conversations = conversations.get();
        services.preferences = preferences.get();
        // Counting stands in for the invoice picker, so no dialog opens and the test can tell how
        // often one was asked for.
        services.pickInvoice = [this](QWidget *) { ++scans; };
        screen = new AgentChatScreen(std::move(services), &window);
        screen->resize(window.size());
        window.show();
        if (settle)
            drainEvents();
        return screen;
    }
    void listConversations()
    {
        conversations = std::make_unique<AiConversations>(harness.chats, harness.shop, harness.client->auth());
    }
    // The whole text has to match, emoji included. A miss records a failure without ending the
    // test, and the caller gets null.
    QPushButton *chipOf(const QList<QPushButton *> &chips, const QString &text)
    {
        for (QPushButton *b : chips) {
            if (b->text() == text)
                return b;
        }
        ADD_FAILURE() << "no chip " << text.toStdString();
        return nullptr;
    }
    // A positive dx drags to the right and a negative one to the left. The whole distance is
    // covered in one move, so a row sees a press, one jump and a release at the same end point.
    void drag(QWidget *row, int dx)
    {
        const QPoint from(10, row->height() / 2);
        QTest::mousePress(row, Qt::LeftButton, {}, from);
        // The move is built by hand so that it reports no newly changed button but the left one
        // still held, which is what separates a drag from a hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx, 0)), row->mapToGlobal(QPointF(from + QPoint(dx, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &move);
        QTest::mouseRelease(row, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }

    ChatHarness harness;
    std::unique_ptr<PreferencesStore> preferences;
    std::unique_ptr<AiConversations> conversations;
    // Members are destroyed in reverse order, so the window and the page in it go before the
    // conversations, preferences and harness they point to. Moving the window above those would
    // leave the page with dangling pointers during teardown.
    QWidget window;
    AgentChatScreen *screen = nullptr;
    int scans = 0;
};

TEST_F(AgentChatScreenTest, TheIntroductionShowsOnlyOnAnIdleEmptyChatAndTheTypingRowEndsAPendingOne)
{
    open();
    EXPECT_TRUE(screen->emptyStateShown());
    EXPECT_FALSE(screen->newChatButton()->isVisibleTo(screen)) << "no new chat on an empty one";
    EXPECT_FALSE(screen->followUpsShown());

    // The gate holds the reply back until release(), which keeps the chat pending for the checks
    // below.
    harness.gate = std::make_shared<ReplyGate>();
    harness.say(u"كم بعت؟"_s);
    EXPECT_TRUE(harness.controller->state().isLoading);
    EXPECT_FALSE(screen->emptyStateShown());
    EXPECT_EQ(screen->messageList()->lastItemKey(), u"typing"_s);
    ASSERT_NE(screen->messageList()->typingRow(), nullptr);
    EXPECT_FALSE(screen->followUpsShown()) << "not while a reply is pending, nor after the user's own words";
    EXPECT_TRUE(screen->newChatButton()->isVisibleTo(screen));

    harness.gate->release(chatReply(u"بعت 12 قطعة."_s));
    // The controller stops loading first; draining the events then lets the page catch up before
    // its rows are read.
    ASSERT_TRUE(processEventsUntil([&] { return !harness.controller->state().isLoading; }));
    drainEvents();
    EXPECT_EQ(screen->messageList()->typingRow(), nullptr);
    // The last key has changed from the fixed word of the typing row to the id of the real
    // message, so the reply has taken that row's place.
    EXPECT_EQ(screen->messageList()->lastItemKey(), harness.controller->state().messages.last().id);
    EXPECT_TRUE(screen->followUpsShown());

    // A pending reply with no message at all still lists only the typing row.
    MessageListView bare(ChatViewServices{});
    bare.setContent({}, true, std::nullopt);
    EXPECT_EQ(bare.lastItemKey(), u"typing"_s);
    EXPECT_NE(bare.typingRow(), nullptr);

    QTest::mouseClick(screen->newChatButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(screen->emptyStateShown());
}

TEST_F(AgentChatScreenTest, EachIntroductionChipSendsItsPromptAndTheScanChipOpensTheAttachment)
{
    open();
    const QList<QPushButton *> chips = screen->emptyState()->chips();
    ASSERT_EQ(chips.size(), 3);
    QTest::mouseClick(chipOf(chips, u"📊 مبيعات اليوم"_s), Qt::LeftButton);
    // The click merely starts the turn, so the test waits until the harness has recorded it before
    // reading the message.
    ASSERT_TRUE(processEventsUntil([&] { return harness.turns.size() == 1; }));
    EXPECT_EQ(harness.turns.last().message, u"شنو مبيعات اليوم؟"_s);
    // A new chat empties the list and brings the introduction back. Its chips are then fetched
    // again, so no pointer from the earlier introduction is relied on.
    harness.controller->newChat();
    drainEvents();
    QTest::mouseClick(chipOf(screen->emptyState()->chips(), u"📦 المخزون الناقص"_s), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return harness.turns.size() == 2; }));
    EXPECT_EQ(harness.turns.last().message, u"شنو المنتجات الناقصة؟"_s);
    harness.controller->newChat();
    drainEvents();
    QTest::mouseClick(chipOf(screen->emptyState()->chips(), u"🧾 امسح فاتورة"_s), Qt::LeftButton);
    // There is no wait here: the callback has to have run by the time the click returns.
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(harness.turns.size(), 2) << "scanning sends nothing by itself";

    // The follow-up chips send their own prompts.
    harness.say(u"هلو"_s);
    drainEvents();
    ASSERT_TRUE(screen->followUpsShown());
    // Two labels are the same as in the introduction, but the low stock prompt is worded
    // differently here, so mixing up the two sets of chips would show.
    const std::pair<QString, QString> followUps[] = {
        {u"📊 مبيعات اليوم"_s, u"شنو مبيعات اليوم؟"_s},
        {u"📦 المخزون الناقص"_s, u"شنو المنتجات الناقصة بالمخزون؟"_s},
        {u"➕ أضف منتج"_s, u"أريد أضيف منتج جديد"_s},
    };
    for (const auto &[text, prompt] : followUps) {
        const qsizetype before = harness.turns.size();
        QTest::mouseClick(chipOf(screen->followUps()->chips(), text), Qt::LeftButton);
        // Waiting for the end of loading matters as much as the new turn: the chips are hidden
        // while a reply is pending, and the next pass has to click one.
        ASSERT_TRUE(processEventsUntil([&] { return harness.turns.size() == before + 1 && !harness.controller->state().isLoading; }));
        EXPECT_EQ(harness.turns.last().message, prompt);
    }
}

TEST_F(AgentChatScreenTest, FollowUpsWaitWhileAnActionCardWaitsAndShowUnderAFailedReply)
{
    open();
    // The scripted reply carries an action to confirm, which is what turns it into a card.
    harness.next = chatReply(u"أضيفه؟"_s, {PendingAction{u"addProduct"_s, {{u"name"_s, u"شاي"_s}}}});
    harness.say(u"ضيف شاي"_s);
    drainEvents();
    EXPECT_FALSE(screen->followUpsShown()) << "the card waits for an answer";
    EXPECT_FALSE(screen->animateMessageId().has_value()) << "a card is not revealed";

    harness.controller->newChat();
    // The first new chat drops the waiting card; the second starts a chat after the shop has gone.
    harness.shop.setShopState(ShopState::none());
    harness.controller->newChat();
    drainEvents();
    // No shop: the controller answers with a failure of its own.
    startDetached(harness.controller->sendMessage(u"هلو"_s), u"turn"_s);
    harness.clock.advance(9s);
    ASSERT_TRUE(processEventsUntil([&] { return !harness.controller->state().isLoading; }));
    drainEvents();
    ASSERT_EQ(harness.controller->state().messages.last().status, AgentMessageStatus::actionFailed);
    EXPECT_TRUE(screen->followUpsShown());
}

TEST_F(AgentChatScreenTest, TheHistoryDrawerLoadsListsOpensAndDeletes)
{
    // Two saved conversations.
    harness.say(u"الأولى"_s);
    harness.controller->newChat();
    harness.say(u"الثانية"_s);
    // Saving goes on after a reply has arrived. Without this wait the history could be read before
    // the second conversation is stored.
    ASSERT_TRUE(processEventsUntil([&] { return harness.controller->savesRunning() == 0; }));
    // Leaving an empty chat open makes the later tap meaningful, since the opened conversation
    // then differs from the current one.
    harness.controller->newChat();

    listConversations();
    // Draining events here could finish the load and skip the loading state checked next.
    open(false);
    screen->openHistory();
    EXPECT_EQ(screen->historyDrawer()->shown(), HistoryDrawer::Shown::loading);
    ASSERT_TRUE(processEventsUntil([&] { return screen->historyDrawer()->rows().size() == 2; }));
    HistoryDrawer *drawer = screen->historyDrawer();
    EXPECT_EQ(drawer->shown(), HistoryDrawer::Shown::rows);
    // It slides in from the left edge and rests there.
    EXPECT_LT(drawer->x(), 0);
    // The slide runs on the harness clock, so going 20 ms past its length brings the drawer to
    // rest without real waiting.
    harness.clock.advance(std::chrono::milliseconds(AgentChatScreen::kDrawerSlideMs + 20));
    drainEvents();
    EXPECT_EQ(drawer->x(), 0);

    // A tap opens the conversation and closes the drawer.
    HistoryRow *row = drawer->rows().at(1);
    // The id is copied because the row is looked up again by it after the drawer has been
    // reopened.
    const QString openedId = row->conversation().id;
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(screen->isHistoryOpen());
    EXPECT_EQ(harness.controller->conversationId(), openedId);
    EXPECT_EQ(harness.controller->state().messages.first().text, row->conversation().messages.first().text);

    // Dragged less than half its width: it stays; past half: it goes, the open one too (a new chat).
    screen->openHistory();
    drainEvents();
    row = nullptr;
    for (HistoryRow *r : drawer->rows()) {
        if (r->conversation().id == openedId)
            row = r;
    }
    ASSERT_NE(row, nullptr);
    // For a row 300 pixels wide this is a drag of 140, short of the 150 that deletes; the last
    // drag below would be 160.
    drag(row, row->width() / 2 - 10);
    drainEvents();
    EXPECT_EQ(drawer->rows().size(), 2);
    drag(row, -row->width());
    drainEvents();
    EXPECT_EQ(drawer->rows().size(), 2) << "the other direction deletes nothing";
    drag(row, row->width() / 2 + 10);
    drainEvents();
    ASSERT_EQ(drawer->rows().size(), 1);
    EXPECT_NE(harness.controller->conversationId(), openedId) << "the deleted chat is no longer the open one";
    EXPECT_TRUE(harness.controller->state().messages.isEmpty());
    EXPECT_TRUE(screen->emptyStateShown());

    // The Delete key on a focused row does the same.
    HistoryRow *last = drawer->rows().first();
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Delete);
    drainEvents();
    EXPECT_TRUE(drawer->rows().isEmpty());
    EXPECT_EQ(drawer->shown(), HistoryDrawer::Shown::empty);
    // The drawer drops its row first, while the stored list may follow later, so that one is
    // waited for.
    ASSERT_TRUE(processEventsUntil([&] { return conversations->conversations().isEmpty(); }));
    EXPECT_EQ(screen->findChild<QLabel *>(u"historyMessage"_s)->text(), HistoryDrawer::kEmpty);
}

TEST_F(AgentChatScreenTest, TheDrawerSaysWhenTheListCannotBeRead)
{
    // The connection is cut before the list is made, so its first read already fails.
    harness.client->setOffline(true);
    listConversations();
    open();
    screen->openHistory();
    ASSERT_TRUE(processEventsUntil([&] { return screen->historyDrawer()->shown() == HistoryDrawer::Shown::failed; }));
    EXPECT_EQ(screen->findChild<QLabel *>(u"historyMessage"_s)->text(), u"تعذّر تحميل السجل"_s);
    // The drawer's own new chat is always there.
    EXPECT_TRUE(screen->historyDrawer()->newChatButton()->isVisible());
}

TEST_F(AgentChatScreenTest, TheStrengthsStripFadesInOnceAndThenRemembers)
{
    FeatureStrip first(preferences.get(), &harness.clock);
    EXPECT_EQ(first.cardTitles(),
              (QStringList{u"فحص فاتورة ذكي"_s, u"تحويل وحدات تلقائي"_s, u"يفهم لهجتك"_s, u"بتأكيدك دائماً"_s}));
    // The strip starts hidden and the flag is still unset, so merely building it does not count as
    // having been seen.
    EXPECT_EQ(first.opacity(), 0.0);
    EXPECT_EQ(preferences->getBool(FeatureStrip::kSeenKey), std::nullopt);
    harness.clock.advance(80ms);
    EXPECT_EQ(preferences->getBool(FeatureStrip::kSeenKey), true) << "written once the fade has started";
    // The clock now stands at 80 + 192 = 272 ms, part of the way through the fade; the next step
    // takes it to 672 ms, past the end.
    harness.clock.advance(192ms);
    EXPECT_GT(first.opacity(), 0.0);
    EXPECT_LT(first.opacity(), 1.0);
    harness.clock.advance(400ms);
    EXPECT_EQ(first.opacity(), 1.0);

    FeatureStrip again(preferences.get(), &harness.clock);
    EXPECT_EQ(again.opacity(), 1.0);
    // The second strip found the flag and scheduled nothing. A zero also shows that the first
    // strip left no timer behind.
    EXPECT_EQ(harness.clock.pendingCount(), 0) << "no fade the second time";
}

TEST(AgentChatScreenRelativeTimeTest, TheAgeOfAConversation)
{
    const QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    struct Case {
        // Seconds before now; a negative value lies in the future.
        qint64 secondsAgo;
        QString text;
    };
    // Units are cut off, not rounded: 59 minutes 59 seconds stays at 59 minutes, and 6 days 23
    // hours at 6 days. From exactly 7 days the date appears, and a time one hour ahead reads as
    // now. In the last case 22:30 UTC plus three hours is 01:30 on 1 December.
    const Case cases[] = {
        {59, u"الآن"_s},
        {61 * 60, u"قبل 1 ساعة"_s},
        {59 * 60 + 59, u"قبل 59 دقيقة"_s},
        {(6 * 24 + 23) * 3600, u"قبل 6 يوم"_s},
        {7 * 24 * 3600, u"2026/12/10"_s},
        {-3600, u"الآن"_s},
        // The shop's day: 22:30 UTC is already the next day in Iraq.
        {now.secsTo(QDateTime(QDate(2026, 11, 30), QTime(22, 30), Qt::UTC)) * -1, u"2026/12/01"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AgentChatScreen::_relativeTime(now.addSecs(-c.secondsAgo), now), c.text) << c.secondsAgo;
}

} // namespace
} // namespace norvale::test
