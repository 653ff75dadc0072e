/*
 * Converts chat messages to and from their stored map, with enums written as names and times as
 * UTC text. toMap() and fromStored() share the name constants and the status table, so both
 * directions agree. The time helpers declared in the header also serve whole conversations.
 */
#include "features/ai_assistant/domain/agent_message.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QString kUser = u"user"_s;
const QString kAssistant = u"assistant"_s;

// Read in both directions. "normal" must stay first, because agentMessageStatusName() falls back
// to the first entry.
const std::pair<AgentMessageStatus, QString> kStatusNames[] = {
    {AgentMessageStatus::normal, u"normal"_s},
    {AgentMessageStatus::actionPending, u"actionPending"_s},
    {AgentMessageStatus::actionDone, u"actionDone"_s},
    {AgentMessageStatus::actionRejected, u"actionRejected"_s},
    {AgentMessageStatus::actionFailed, u"actionFailed"_s},
};

QString textOf(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}
} // namespace

QString agentRoleName(AgentRole role)
{
    return role == AgentRole::user ? kUser : kAssistant;
}

QString agentMessageStatusName(AgentMessageStatus status)
{
    for (const auto &[value, name] : kStatusNames) {
        if (value == status)
            return name;
    }
    return kStatusNames[0].second;
}

QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime parseIsoOr(const QVariant &value, const QDateTime &fallback)
{
    const QString text = textOf(value);
    // Absent, null and empty values all take the fallback before any parsing is tried.
    if (text.isEmpty())
        return fallback;
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    return parsed.isValid() ? parsed : fallback;
}

QVariantMap AgentMessage::toMap() const
{
    return {
        {u"id"_s, id},
        {u"role"_s, agentRoleName(role)},
        {u"text"_s, text},
        {u"status"_s, agentMessageStatusName(status)},
        {u"createdAt"_s, isoUtc(createdAt)},
    };
}

AgentMessage AgentMessage::fromStored(const QVariantMap &stored, const QDateTime &now)
{
    AgentMessage message;
    message.id = textOf(stored.value(u"id"_s));
    // Any role other than exactly "user", including a missing one, is read as the assistant.
    message.role = textOf(stored.value(u"role"_s)) == kUser ? AgentRole::user : AgentRole::assistant;
    message.text = textOf(stored.value(u"text"_s));
    const QString status = textOf(stored.value(u"status"_s));
    // An unknown name matches no entry and leaves the struct's default, normal.
    for (const auto &[value, name] : kStatusNames) {
        if (name == status)
            message.status = value;
    }
    message.createdAt = parseIsoOr(stored.value(u"createdAt"_s), now);
    return message;
}

} // namespace norvale
