/*
 * Builds a chat's title and converts whole chats to and from their cloud document. Each message is
 * handed to AgentMessage for its own conversion, and fromDoc() passes one fallback time down to
 * all of them. The stored message count is written but not read back.
 */
#include "features/ai_assistant/domain/ai_conversation.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace norvale {

QString AiConversation::titleFor(const QList<AgentMessage> &messages)
{
    if (messages.isEmpty())
        return u"محادثة"_s;
    // Stands in when no message comes from the user.
    const AgentMessage *source = &messages.first();
    for (const AgentMessage &message : messages) {
        if (message.role == AgentRole::user) {
            source = &message;
            break;
        }
    }
    // "\r\n" comes first in the pattern so that the pair becomes one space, not two.
    static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
    QString title = source->text.trimmed();
    title.replace(lineBreak, u" "_s);
    // The ellipsis comes on top of the limit: a title of 45 becomes 40 plus "…", 41 in all.
    if (title.size() > kTitleLength)
        title = title.left(kTitleLength) + u"…"_s;
    return title.isEmpty() ? u"محادثة"_s : title;
}

QVariantMap AiConversation::toStored() const
{
    QVariantList stored;
    stored.reserve(messages.size());
    for (const AgentMessage &message : messages)
        stored.append(message.toMap());
    return {
        {u"userId"_s, userId},
        {u"title"_s, title},
        {u"messages"_s, stored},
        {u"messageCount"_s, qint64(messages.size())},
        {u"createdAt"_s, isoUtc(createdAt)},
        {u"updatedAt"_s, isoUtc(updatedAt)},
    };
}

AiConversation AiConversation::fromDoc(const QString &id, const QVariantMap &data, const QDateTime &now)
{
    const auto text = [&data](const QString &key) {
        const QVariant value = data.value(key);
        return value.isValid() && !value.isNull() ? value.toString() : QString();
    };
    AiConversation conversation;
    conversation.id = id;
    conversation.userId = text(u"userId"_s);
    conversation.title = text(u"title"_s);
    const QVariant messages = data.value(u"messages"_s);
    // A value of another type leaves the chat without messages, and elements that are not maps are
    // skipped.
    if (messages.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant &element : messages.toList()) {
            if (element.metaType().id() == QMetaType::QVariantMap)
                conversation.messages.append(AgentMessage::fromStored(element.toMap(), now));
        }
    }
    conversation.createdAt = parseIsoOr(data.value(u"createdAt"_s), now);
    conversation.updatedAt = parseIsoOr(data.value(u"updatedAt"_s), now);
    return conversation;
}

} // namespace norvale
