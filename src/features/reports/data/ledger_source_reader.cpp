/*
 * Fetches a period's documents from one collection of a shop and turns their loosely typed members
 * into timestamps, numbers and text. readPeriod builds its query with periodQuery and hands it to
 * read, which awaits the database and marks a result that filled the limit. The member readers are
 * static and share no state; they go through presentValue, so an absent member and a stored null
 * count alike. A date or amount of the wrong type throws through wrongType, while the text readers
 * take other types by way of decimalText.
 */
#include "features/reports/data/ledger_source_reader.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_value.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

std::optional<QVariant> presentValue(const DocumentSnapshot &doc, QStringView member)
{
    if (!doc.data())
        return std::nullopt;
    const auto it = doc.data()->constFind(member.toString());
    if (it == doc.data()->constEnd() || cloud_value::isNull(*it))
        return std::nullopt;
    return *it;
}

[[noreturn]] void wrongType(const DocumentSnapshot &doc, QStringView member, const char *expected)
{
    throw FormatError(doc.path().toString() + u": \""_s + member.toString() + u"\" is not "_s
                      + QString::fromLatin1(expected));
}

QString decimalText(const QVariant &value)
{
    switch (cloud_value::kindOf(value)) {
    case cloud_value::Kind::Integer:
        return QString::number(value.toLongLong());
    case cloud_value::Kind::Double: {
        const double d = value.toDouble();
        // A whole double prints like an integer, so 1500.0 and 1500 both give "1500". The bound
        // lies below 2^53 (about 9.007e15), where whole doubles are exact and the cast to qint64
        // can't overflow.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        // 17 significant digits are enough to read the same double back, though 0.1 then prints as
        // 0.10000000000000001.
        return QString::number(d, 'g', 17);
    }
    case cloud_value::Kind::Timestamp:
        return value.value<Timestamp>().toIso();
    default:
        return value.toString();
    }
}

} // namespace

CloudQuery LedgerSourceReader::periodQuery(const QString &shopId, const QString &collection, const QString &dateMember,
                                           Timestamp start, Timestamp end, const QList<QueryFilter> &equalities)
{
    CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, collection}));
    for (const QueryFilter &f : equalities)
        query = query.where(f.field.toString(), f.op, f.value);
    return query.where(dateMember, FilterOp::GreaterOrEqual, QVariant::fromValue(start))
        .where(dateMember, FilterOp::LessOrEqual, QVariant::fromValue(end))
        .limit(kDocumentLimit);
}

// The parameters are taken by value because the coroutine can suspend: a reference to a caller's
// temporary could dangle by the time it resumes.
QCoro::Task<SourceDocuments> LedgerSourceReader::readPeriod(QString shopId, QString collection, QString dateMember,
                                                            Timestamp start, Timestamp end, QList<QueryFilter> equalities)
{
    const CloudQuery query = periodQuery(shopId, collection, dateMember, start, end, equalities);
    SourceDocuments result = co_await read(query);
    co_return result;
}

QCoro::Task<SourceDocuments> LedgerSourceReader::read(CloudQuery query)
{
    // A query's own limit decides when the result counts as full: with a limit of 50, 50 documents
    // set the flag and 49 don't.
    const int limit = query.limitCount().value_or(kDocumentLimit);
    const QuerySnapshot snapshot = co_await m_database.get(query);
    SourceDocuments result;
    result.docs = snapshot.docs();
    result.limitReached = result.docs.size() >= limit;
    co_return result;
}

std::optional<Timestamp> LedgerSourceReader::date(const DocumentSnapshot &doc, QStringView member)
{
    const std::optional<QVariant> value = presentValue(doc, member);
    if (!value)
        return std::nullopt;
    if (cloud_value::kindOf(*value) != cloud_value::Kind::Timestamp)
        wrongType(doc, member, "a timestamp");
    return value->value<Timestamp>();
}

double LedgerSourceReader::amount(const DocumentSnapshot &doc, std::initializer_list<QStringView> members)
{
    for (QStringView member : members) {
        // The order of the members is their priority. A stored 0 counts as present and ends the
        // search: with null, 0 and 5 in that order the amount is 0, not 5.
        const std::optional<QVariant> value = presentValue(doc, member);
        if (!value)
            continue;
        const cloud_value::Kind kind = cloud_value::kindOf(*value);
        if (kind != cloud_value::Kind::Integer && kind != cloud_value::Kind::Double)
            wrongType(doc, member, "a number");
        return value->toDouble();
    }
    return 0;
}

bool LedgerSourceReader::has(const DocumentSnapshot &doc, QStringView member)
{
    return presentValue(doc, member).has_value();
}

QString LedgerSourceReader::reference(const DocumentSnapshot &doc, QStringView member)
{
    const std::optional<QVariant> value = presentValue(doc, member);
    // Only absence or null leads to the document's id; a stored empty text is returned as it is.
    return value ? decimalText(*value) : doc.id();
}

QString LedgerSourceReader::text(const DocumentSnapshot &doc, QStringView member)
{
    const std::optional<QVariant> value = presentValue(doc, member);
    return value ? decimalText(*value).toLower().trimmed() : QString();
}

QString LedgerSourceReader::storedText(const DocumentSnapshot &doc, QStringView member)
{
    const std::optional<QVariant> value = presentValue(doc, member);
    return value ? decimalText(*value) : QString();
}

QString LedgerSourceReader::lineId(const DocumentSnapshot &doc, QStringView suffix)
{
    return doc.id() + suffix;
}

} // namespace norvale
