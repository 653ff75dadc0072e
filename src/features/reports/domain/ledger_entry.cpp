/*
 * Converts one ledger line to and from a JSON object, with the shared ledger_json helpers deciding
 * what an absent or mistyped member means. An absent source is written as null and read back as no
 * value, so a line survives the round trip.
 */
#include "features/reports/domain/ledger_entry.h"

#include "features/reports/domain/ledger_json.h"

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// The null is spelled out so that the member is still present in the object when there is no text.
QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject LedgerEntry::toJson() const
{
    return QJsonObject{
        {u"id"_s, id},
        {u"date"_s, static_cast<qint64>(date.toMillis())},
        {u"description"_s, description},
        {u"reference"_s, reference},
        {u"debit"_s, debit},
        {u"credit"_s, credit},
        {u"runningBalance"_s, runningBalance},
        {u"sourceType"_s, textOrNull(sourceType)},
        {u"sourceId"_s, textOrNull(sourceId)},
    };
}

LedgerEntry LedgerEntry::fromJson(const QJsonObject &json)
{
    using namespace ledger_json;
    LedgerEntry e;
    e.id = textOr(json, u"id");
    // Unlike the ledger's own start and end dates, a line's date may be missing and then falls
    // back to the default Timestamp.
    e.date = instantOr(json, u"date", Timestamp());
    e.description = textOr(json, u"description");
    e.reference = textOr(json, u"reference");
    e.debit = numberOr(json, u"debit");
    e.credit = numberOr(json, u"credit");
    e.runningBalance = numberOr(json, u"runningBalance");
    e.sourceType = optionalText(json, u"sourceType");
    e.sourceId = optionalText(json, u"sourceId");
    return e;
}

} // namespace norvale
