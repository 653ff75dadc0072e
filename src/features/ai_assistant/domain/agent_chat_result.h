#pragma once

#include "features/ai_assistant/domain/parsed_invoice.h"
#include "features/ai_assistant/domain/pending_action.h"
#include "features/ai_assistant/domain/quota_info.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// What one assistant turn gives back.
struct AgentChatResult {
    QString text;                              // empty when the reply has none
    QList<PendingAction> pendingActions;       // proposals, for the owner to confirm
    std::optional<ParsedInvoice> parsedInvoice;
    std::optional<QuotaInfo> quota;            // the month's usage after this turn

    // Reads the result object of a reply. The list "pendingActions" wins; the single
    // "pendingAction" is read only when the list is missing or not a list. Throws FormatError
    // when a member has the wrong kind.
    static AgentChatResult fromResult(const QJsonObject &result);
    // The result object of a whole reply: its "result" member when that is an object, else the
    // reply itself.
    static QJsonObject resultOf(const QJsonObject &reply);

    friend bool operator==(const AgentChatResult &, const AgentChatResult &) = default;
};

} // namespace norvale
