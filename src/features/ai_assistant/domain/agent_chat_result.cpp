/*
 * Turns the backend's JSON reply into an AgentChatResult. resultOf() picks the object to read and
 * fromResult() fills the text, proposals, invoice and quota from it. Optional parts that are not
 * objects are left unset.
 */
#include "features/ai_assistant/domain/agent_chat_result.h"

#include "features/ai_assistant/domain/reply_members.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace norvale {

QJsonObject AgentChatResult::resultOf(const QJsonObject &reply)
{
    const QJsonValue result = reply.value(u"result"_s);
    return result.isObject() ? result.toObject() : reply;
}

AgentChatResult AgentChatResult::fromResult(const QJsonObject &result)
{
    AgentChatResult out;
    out.text = reply_members::anyText(result, u"text"_s).value_or(QString());
    const QJsonValue actions = result.value(u"pendingActions"_s);
    // An empty list still counts as the list, so "pendingAction" is then ignored. Elements that
    // are not objects are skipped without failing the reply.
    if (actions.isArray()) {
        for (const QJsonValue &action : actions.toArray()) {
            if (action.isObject())
                out.pendingActions.append(PendingAction::fromJson(action.toObject()));
        }
    } else if (const QJsonValue single = result.value(u"pendingAction"_s); single.isObject()) {
        out.pendingActions.append(PendingAction::fromJson(single.toObject()));
    }
    if (const QJsonValue invoice = result.value(u"parsedInvoice"_s); invoice.isObject())
        out.parsedInvoice = ParsedInvoice::fromJson(invoice.toObject());
    if (const QJsonValue quota = result.value(u"quota"_s); quota.isObject())
        out.quota = QuotaInfo::fromJson(quota.toObject());
    return out;
}

} // namespace norvale
