// The chat's messages and saved conversations as they are stored and read back, and the amount
// format of the summaries.

#include "features/ai_assistant/domain/agent_message.h"
#include "features/ai_assistant/domain/ai_conversation.h"
#include "features/ai_assistant/domain/amount_format.h"

#include <QTimeZone>

#include <limits>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Checks how a message and a conversation turn into a stored map and back, how a title is made
// from the messages and how amounts are written. A small helper builds plain messages with one
// fixed UTC time, so nothing depends on the real clock. Reading takes a fallback time as its last
// argument; where a stored time is present the tests pass a different fallback, so the result
// shows which of the two was used.
const QDateTime kNow(QDate(2026, 3, 5), QTime(9, 30), QTimeZone::utc());

// The id is derived from the text, so messages of one conversation need different texts to have
// different ids. Status, actions and the optional members keep their defaults.
AgentMessage message(AgentRole role, const QString &text)
{
    AgentMessage m;
    m.id = u"m-"_s + text;
    m.role = role;
    m.text = text;
    m.createdAt = kNow;
    return m;
}

TEST(AgentMessageTest, TheStoredMessageHasExactlyFiveKeysAndLeavesTheRestInMemory)
{
    AgentMessage m = message(AgentRole::assistant, u"راجع"_s);
    // Two actions, so that both `hasActions` and `isMultiAction` hold; the second has no
    // arguments.
    m.actions = {PendingAction{u"addProduct"_s, {{u"name"_s, u"شاي"_s}}}, PendingAction{u"addClient"_s, {}}};
    m.parsedInvoice = ParsedInvoice{};
    m.attachmentImageUrl = u"https://files/x.jpg"_s;
    m.retryText = u"again"_s;
    m.status = AgentMessageStatus::actionPending;
    // 12:30:00.250 at three hours (10,800 s) ahead of UTC is 09:30:00.250 UTC, so the stored text
    // shows both the conversion to UTC and the kept milliseconds.
    m.createdAt = QDateTime(QDate(2026, 3, 5), QTime(12, 30, 0, 250), QTimeZone(10800));
    EXPECT_TRUE(m.hasActions());
    EXPECT_TRUE(m.isMultiAction());

    const QVariantMap stored = m.toMap();
    // A QVariantMap returns its keys sorted, hence the alphabetical list; comparing the whole list
    // also fails when a sixth member gets stored.
    EXPECT_EQ(stored.keys(), (QStringList{u"createdAt"_s, u"id"_s, u"role"_s, u"status"_s, u"text"_s}));
    EXPECT_EQ(stored.value(u"role"_s), u"assistant"_s);
    EXPECT_EQ(stored.value(u"status"_s), u"actionPending"_s);
    EXPECT_EQ(stored.value(u"createdAt"_s), u"2026-03-05T09:30:00.250Z"_s);

    const AgentMessage back = AgentMessage::fromStored(stored, kNow.addDays(3));
    EXPECT_EQ(back.status, AgentMessageStatus::actionPending);
    // The status outlives the actions: a message read back can be `actionPending` with no action
    // left to carry out.
    EXPECT_FALSE(back.hasActions());
    EXPECT_FALSE(back.parsedInvoice.has_value());
    EXPECT_FALSE(back.attachmentImageUrl.has_value());
    EXPECT_FALSE(back.retryText.has_value());
    // QDateTime compares instants, so the UTC time read back equals the original with its +3 h
    // offset.
    EXPECT_EQ(back.createdAt, m.createdAt);
}

TEST(AgentMessageTest, StoredMessagesReadBackTolerantly)
{
    struct Case {
        QVariantMap stored;
        AgentRole role;
        AgentMessageStatus status;
        QString text;
        QDateTime createdAt;
    };
    const QDateTime later = kNow.addDays(1);
    // Names are matched exactly: "model", "User" and a missing role all read as the assistant, and
    // "pending" or "ACTIONFAILED" as `normal`. A number is accepted as text, 12 becoming "12", and
    // a missing or unreadable time takes the fallback.
    const std::vector<Case> cases{
        {{{u"role"_s, u"user"_s}, {u"status"_s, u"actionDone"_s}, {u"text"_s, u"hi"_s}},
         AgentRole::user, AgentMessageStatus::actionDone, u"hi"_s, later},
        {{{u"role"_s, u"model"_s}, {u"status"_s, u"actionPending"_s}}, AgentRole::assistant,
         AgentMessageStatus::actionPending, QString(), later},
        {{{u"role"_s, u"User"_s}, {u"status"_s, u"pending"_s}, {u"createdAt"_s, u"yesterday"_s}},
         AgentRole::assistant, AgentMessageStatus::normal, QString(), later},
        {{{u"status"_s, u"actionRejected"_s}, {u"createdAt"_s, u"2026-03-05T09:30:00.000Z"_s}},
         AgentRole::assistant, AgentMessageStatus::actionRejected, QString(), kNow},
        {{{u"text"_s, 12}, {u"status"_s, u"ACTIONFAILED"_s}}, AgentRole::assistant, AgentMessageStatus::normal,
         u"12"_s, later},
    };
    for (const Case &c : cases) {
        const AgentMessage m = AgentMessage::fromStored(c.stored, later);
        EXPECT_EQ(m.role, c.role) << c.stored.value(u"role"_s).toString().toStdString();
        EXPECT_EQ(m.status, c.status) << c.stored.value(u"status"_s).toString().toStdString();
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.createdAt, c.createdAt);
        EXPECT_TRUE(m.actions.isEmpty());
    }
}

TEST(AiConversationTest, TheTitleComesFromTheFirstUserMessage)
{
    // Exactly the longest title: forty letters stay whole, while forty-one become the first forty
    // and an ellipsis.
    const QString forty = QString(40, QChar(u'ش'));
    struct Case {
        QList<AgentMessage> messages;
        QString title;
    };
    // A user message wins over an earlier assistant one, and its line break and outer spaces are
    // tidied. Without a user message the first message gives the title, and blank text or an empty
    // list gives the default.
    const std::vector<Case> cases{
        {{message(AgentRole::assistant, u"أهلاً"_s), message(AgentRole::user, u"  كم بعت\nاليوم؟  "_s)},
         u"كم بعت اليوم؟"_s},
        {{message(AgentRole::user, forty + u"x"_s)}, forty + u"…"_s},
        {{message(AgentRole::user, forty)}, forty},
        {{message(AgentRole::assistant, u"أول رد"_s), message(AgentRole::assistant, u"ثاني"_s)}, u"أول رد"_s},
        {{message(AgentRole::assistant, QString())}, u"محادثة"_s},
        {{message(AgentRole::user, u" \n "_s)}, u"محادثة"_s},
        {{}, u"محادثة"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AiConversation::titleFor(c.messages), c.title);
}

TEST(AiConversationTest, TheDocumentReadsBackAndSkipsWhatIsNotAMessage)
{
    AiConversation conversation;
    conversation.id = u"c-1"_s;
    conversation.userId = u"u-1"_s;
    conversation.messages = {message(AgentRole::user, u"سؤال"_s), message(AgentRole::assistant, u"جواب"_s)};
    conversation.title = AiConversation::titleFor(conversation.messages);
    conversation.createdAt = kNow;
    conversation.updatedAt = kNow.addSecs(60);

    QVariantMap stored = conversation.toStored();
    EXPECT_EQ(stored.value(u"messageCount"_s).toLongLong(), 2);
    // The id belongs to the document's path, not its data, so `fromDoc` takes it as a separate
    // argument.
    EXPECT_FALSE(stored.contains(u"id"_s));
    EXPECT_EQ(AiConversation::fromDoc(u"c-1"_s, stored, kNow.addDays(9)), conversation);

    QVariantList messages = stored.value(u"messages"_s).toList();
    // `toList` returned a copy, so the changed list has to be put back into the map before
    // reading.
    messages.insert(1, u"not a message"_s);
    stored.insert(u"messages"_s, messages);
    stored.remove(u"updatedAt"_s);
    const AiConversation back = AiConversation::fromDoc(u"c-1"_s, stored, kNow.addDays(9));
    EXPECT_EQ(back.messages.size(), 2);
    EXPECT_EQ(back.updatedAt, kNow.addDays(9));

    // A `messages` member that is no list reads as no messages instead of failing, and the missing
    // times take the fallback.
    const AiConversation empty = AiConversation::fromDoc(u"c-2"_s, {{u"messages"_s, u"x"_s}}, kNow);
    EXPECT_TRUE(empty.messages.isEmpty());
    EXPECT_TRUE(empty.userId.isEmpty());
    EXPECT_EQ(empty.createdAt, kNow);
}

TEST(AmountFormatTest, WholeNumbersGroupedInThreesWithHalvesAwayFromZero)
{
    // The sign takes no part in the grouping, so -1234567.6 becomes -1,234,568. A negative amount
    // that rounds to zero loses its minus, and infinity is written as 0.
    const std::vector<std::pair<double, QString>> cases{
        {0, u"0"_s},          {999, u"999"_s},           {1000, u"1,000"_s},
        {1250000.4, u"1,250,000"_s}, {2.5, u"3"_s},      {-2.5, u"-3"_s},
        {-1234567.6, u"-1,234,568"_s}, {-0.4, u"0"_s},   {123456, u"123,456"_s},
        {std::numeric_limits<double>::infinity(), u"0"_s},
    };
    for (const auto &[amount, text] : cases)
        EXPECT_EQ(fmtPrice(amount), text) << amount;
}

} // namespace
} // namespace norvale
