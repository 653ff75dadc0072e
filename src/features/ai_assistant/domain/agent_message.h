#pragma once

#include "features/ai_assistant/domain/parsed_invoice.h"
#include "features/ai_assistant/domain/pending_action.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

enum class AgentRole { user, assistant };

enum class AgentMessageStatus { normal, actionPending, actionDone, actionRejected, actionFailed };

// Stored by name.
QString agentRoleName(AgentRole role);
QString agentMessageStatusName(AgentMessageStatus status);

// One message of a chat with the assistant.
struct AgentMessage {
    QString id;  // UUID v4, given when the message is made
    AgentRole role = AgentRole::user;
    QString text;
    QList<PendingAction> actions;                 // proposals waiting for confirmation
    std::optional<ParsedInvoice> parsedInvoice;   // only on the reply that carries it
    std::optional<QString> attachmentImageUrl;    // the invoice file that was sent
    std::optional<QString> retryText;             // on an error reply: the typed text to send again
    AgentMessageStatus status = AgentMessageStatus::normal;
    QDateTime createdAt;

    bool hasActions() const { return !actions.isEmpty(); }
    bool isMultiAction() const { return actions.size() > 1; }

    // Exactly "id", "role", "text", "status" and "createdAt" (UTC, ISO-8601): actions, the
    // invoice, the attachment and the retry text stay in memory only.
    QVariantMap toMap() const;
    // Tolerant: missing members take defaults; an absent or unreadable time is `now`.
    static AgentMessage fromStored(const QVariantMap &stored, const QDateTime &now);

    friend bool operator==(const AgentMessage &, const AgentMessage &) = default;
};

// UTC, ISO-8601 with milliseconds and "Z".
QString isoUtc(const QDateTime &time);
// ISO-8601 text to a time, or `fallback` when it is absent or does not parse.
QDateTime parseIsoOr(const QVariant &value, const QDateTime &fallback);

} // namespace norvale
