// The chat's message list over long conversations: only the views near the visible part stay
// alive, and a view let go and built again shows what the one before showed (the ticks of a
// checklist, a card's answered footer, a reply already revealed).

#include "features/ai_assistant/presentation/agent_chat_screen.h"

#include "chat_harness.h"
#include "features/ai_assistant/presentation/chat_message_views.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

AgentMessage message(int i, QString text, QList<PendingAction> actions = {},
                     AgentMessageStatus status = AgentMessageStatus::normal)
{
    AgentMessage m;
    m.id = u"m%1"_s.arg(i);
    m.role = i % 2 ? AgentRole::assistant : AgentRole::user;
    m.text = std::move(text);
    m.actions = std::move(actions);
    m.status = status;
    return m;
}

QList<AgentMessage> conversation(int count)
{
    QList<AgentMessage> messages;
    for (int i = 0; i < count; ++i)
        messages.append(message(i, u"كم بعت من الشاي اليوم؟ "_s.repeated(1 + i % 4)));
    return messages;
}

class MessageListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(800, 600);
        ChatViewServices services;
        services.controller = harness.controller.get();
        services.products = harness.products;
        services.clock = &harness.clock;
        list = new MessageListView(services, &window);
        list->resize(window.size());
        window.show();
    }

    QScrollBar *bar() const { return list->verticalScrollBar(); }
    // The message views that are children of the list now, hidden or not.
    int childViews() const
    {
        return int(list->viewport()->findChildren<MessageBubble *>(Qt::FindDirectChildrenOnly).size());
    }
    void toTop()
    {
        bar()->setValue(0);
        drainEvents();
    }
    // The bottom moves while estimates give way to real heights: go there until it stays.
    void toBottom()
    {
        for (int i = 0; i < 10 && bar()->value() != bar()->maximum(); ++i) {
            bar()->setValue(bar()->maximum());
            drainEvents();
        }
    }

    ChatHarness harness;
    QWidget window;
    MessageListView *list = nullptr;
};

TEST_F(MessageListViewTest, AScrollThroughAThousandMessagesKeepsOnlyTheViewsNearTheVisiblePart)
{
    const QList<AgentMessage> messages = conversation(1000);
    list->setContent(messages, false, std::nullopt);
    toBottom();
    ASSERT_GT(bar()->maximum(), 20'000) << "a conversation many screens long";
    int most = 0;
    while (bar()->value() > 0) {
        bar()->setValue(std::max(0, bar()->value() - 120));
        drainEvents();
        most = std::max({most, list->builtCount(), childViews()});
        // What is on screen has its view.
        const int middle = bar()->value() + list->viewport()->height() / 2;
        const auto at = std::find_if(messages.cbegin(), messages.cend(), [&](const AgentMessage &m) {
            const MessageBubble *view = list->viewOf(m.id);
            return view && view->isVisible() && view->geometry().contains(0, middle - bar()->value());
        });
        ASSERT_NE(at, messages.cend()) << "no view at the middle of the screen at " << bar()->value();
    }
    // Two screens of overscan on each side at the smallest bubble's height at most.
    const int bound = (list->viewport()->height() + 2 * MessageListView::kKeep) / 40 + 4;
    EXPECT_LE(most, bound) << "views built along the way stay alive";
    EXPECT_LE(childViews(), bound);
    ASSERT_NE(list->viewOf(u"m0"_s), nullptr);
    EXPECT_EQ(list->viewOf(u"m999"_s), nullptr) << "the end, far away, has no view";
}

TEST_F(MessageListViewTest, AViewScrolledAwayAndBackShowsTheSameState)
{
    struct Case {
        const char *name;
        // The first message of the conversation, where the test changes something before going away.
        AgentMessage first;
        // Done on the view of the first message while it is on screen.
        std::function<void(MessageBubble *)> touch;
        // The message as the controller has it while its view is away; none: unchanged.
        std::optional<AgentMessage> meanwhile;
        std::function<void(MessageBubble *)> check;
    };
    const PendingAction tea{u"addProduct"_s, {{u"name"_s, u"شاي"_s}, {u"priceRetail"_s, 1000}}};
    const PendingAction sugar{u"addProduct"_s, {{u"name"_s, u"سكر"_s}, {u"priceRetail"_s, 1500}}};
    const PendingAction rice{u"addProduct"_s, {{u"name"_s, u"رز"_s}, {u"priceRetail"_s, 2000}}};
    AgentMessage checklist = message(1, u"راجع"_s, {tea, sugar, rice}, AgentMessageStatus::actionPending);
    AgentMessage single = message(1, u"راجع"_s, {tea}, AgentMessageStatus::actionPending);
    AgentMessage confirmed = single;
    confirmed.status = AgentMessageStatus::actionDone;
    const Case cases[] = {
        {"a checklist with a row unticked",
         checklist,
         [](MessageBubble *view) {
             ASSERT_NE(view->checklistCard(), nullptr);
             view->checklistCard()->checkBoxes().at(1)->setChecked(false);
         },
         std::nullopt,
         [](MessageBubble *view) {
             ASSERT_NE(view->checklistCard(), nullptr);
             const QList<QCheckBox *> ticks = view->checklistCard()->checkBoxes();
             ASSERT_EQ(ticks.size(), 3);
             EXPECT_TRUE(ticks.at(0)->isChecked());
             EXPECT_FALSE(ticks.at(1)->isChecked());
             EXPECT_TRUE(ticks.at(2)->isChecked());
             EXPECT_EQ(view->checklistCard()->addButton()->text(), u"أضف المحدد (2)"_s);
         }},
        {"a card confirmed on screen",
         confirmed,
         [](MessageBubble *view) { EXPECT_EQ(view->actionCard()->bannerText(), u"✅ تم التنفيذ"_s); },
         std::nullopt,
         [](MessageBubble *view) {
             ASSERT_NE(view->actionCard(), nullptr);
             EXPECT_EQ(view->actionCard()->bannerText(), u"✅ تم التنفيذ"_s);
             EXPECT_EQ(view->actionCard()->confirmButton(), nullptr);
         }},
        {"a card confirmed while away",
         single,
         [](MessageBubble *view) { EXPECT_NE(view->actionCard()->confirmButton(), nullptr); },
         confirmed,
         [](MessageBubble *view) {
             ASSERT_NE(view->actionCard(), nullptr);
             EXPECT_EQ(view->actionCard()->bannerText(), u"✅ تم التنفيذ"_s);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<AgentMessage> messages = conversation(400);
        messages[1] = c.first;
        list->setContent(messages, false, std::nullopt);
        toTop();
        MessageBubble *before = list->viewOf(c.first.id);
        ASSERT_NE(before, nullptr);
        c.touch(before);
        toBottom();
        ASSERT_EQ(list->viewOf(c.first.id), nullptr) << "the view far above is let go";
        if (c.meanwhile) {
            messages[1] = *c.meanwhile;
            list->setContent(messages, false, std::nullopt);
        }
        toTop();
        MessageBubble *after = list->viewOf(c.first.id);
        ASSERT_NE(after, nullptr);
        c.check(after);
        list->setContent({}, false, std::nullopt);
    }
}

TEST_F(MessageListViewTest, ARevealedReplyStaysWholeAndOneBeingRevealedIsKept)
{
    QList<AgentMessage> messages = conversation(400);
    AgentMessage reply = message(401, QString(90, u'ر'));
    messages.append(reply);
    list->setContent(messages, false, reply.id);
    toBottom();
    ASSERT_NE(list->viewOf(reply.id), nullptr);
    EXPECT_TRUE(list->viewOf(reply.id)->isRevealing());

    // Away while it is revealed: its view stays and goes on.
    toTop();
    ASSERT_NE(list->viewOf(reply.id), nullptr) << "a reply being revealed is not let go";
    harness.clock.advance(1s);
    EXPECT_EQ(list->viewOf(reply.id)->shownCharacters(), 90);

    // Once whole, it may go; built again it is whole, not revealed a second time.
    toBottom();
    toTop();
    ASSERT_EQ(list->viewOf(reply.id), nullptr);
    toBottom();
    MessageBubble *again = list->viewOf(reply.id);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isRevealing());
    EXPECT_EQ(again->shownCharacters(), 90);
    EXPECT_EQ(again->shownText(), reply.text);
}

} // namespace
} // namespace norvale::test
