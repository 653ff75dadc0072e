#pragma once

#include "features/ai_assistant/domain/agent_message.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace norvale {

// One saved chat: shops/{shopId}/ai_chats/{id}.
struct AiConversation {
    static constexpr int kTitleLength = 40;

    QString id;
    QString userId;
    QString title;
    QList<AgentMessage> messages;  // oldest first
    QDateTime createdAt;           // the first message's
    QDateTime updatedAt;           // the last save

    // The first user message (or the first message), trimmed, line breaks as spaces, cut to 40
    // characters with "…"; "محادثة" when that leaves nothing.
    static QString titleFor(const QList<AgentMessage> &messages);

    // "userId", "title", "messages", "messageCount", "createdAt", "updatedAt"; the id is the
    // document's.
    QVariantMap toStored() const;
    // Tolerant: missing members take defaults, never fails; unreadable times are `now`.
    static AiConversation fromDoc(const QString &id, const QVariantMap &data, const QDateTime &now);

    friend bool operator==(const AiConversation &, const AiConversation &) = default;
};

} // namespace norvale
