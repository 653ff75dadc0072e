/*
 * Builds immutable query descriptions for the document database and checks their arguments as they
 * are added. A query starts from one of the two factories, and every builder step copies the
 * current object, changes the copy and returns it, so a shared base query can be extended in
 * several ways. Operands pass through cloud_value::normalize before they are stored, so filters()
 * hands out stored types only. Nothing here runs a query.
 */
#include "core/cloud/cloud_query.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_value.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// The error text in where() spells this number out, so the two must change together.
constexpr int kMaxInValues = 30;

[[noreturn]] void throwInvalid(const QString &why)
{
    throw CloudError(cloud_codes::invalidArgument, u"Invalid query: "_s + why);
}

bool isInequality(FilterOp op)
{
    return op == FilterOp::NotEqual || op == FilterOp::Less || op == FilterOp::LessOrEqual
        || op == FilterOp::Greater || op == FilterOp::GreaterOrEqual;
}

bool isNaN(const QVariant &v)
{
    return cloud_value::kindOf(v) == cloud_value::Kind::Double && std::isnan(v.toDouble());
}

QString opText(FilterOp op)
{
    switch (op) {
    case FilterOp::Equal: return u"=="_s;
    case FilterOp::NotEqual: return u"!="_s;
    case FilterOp::Less: return u"<"_s;
    case FilterOp::LessOrEqual: return u"<="_s;
    case FilterOp::Greater: return u">"_s;
    case FilterOp::GreaterOrEqual: return u">="_s;
    case FilterOp::In: return u"in"_s;
    case FilterOp::ArrayContains: return u"array-contains"_s;
    }
    return {};
}
} // namespace

CloudQuery CloudQuery::collection(const CloudPath &collectionPath)
{
    if (!collectionPath.isCollection())
        throwInvalid(u"\""_s + collectionPath.toString() + u"\" is not a collection path"_s);
    CloudQuery q;
    q.m_collection = collectionPath;
    q.m_collectionId = collectionPath.id();
    return q;
}

CloudQuery CloudQuery::collectionGroup(QStringView collectionId)
{
    if (!CloudPath::isValidSegment(collectionId))
        throwInvalid(u"\""_s + collectionId.toString() + u"\" is not a collection id"_s);
    // m_collection stays the root path for a group query, so m_group has to be checked before the
    // collection path is used.
    CloudQuery q;
    q.m_group = true;
    q.m_collectionId = collectionId.toString();
    return q;
}

CloudQuery CloudQuery::where(QStringView field, FilterOp op, const QVariant &value) const
{
    // Normalizing with SentinelUse::None refuses a FieldValue as operand, and all checks run
    // before the copy is made.
    QueryFilter filter{FieldPath::parse(field), op, cloud_value::normalize(value, cloud_value::SentinelUse::None)};
    if (op == FilterOp::In) {
        if (cloud_value::kindOf(filter.value) != cloud_value::Kind::Array)
            throwInvalid(u"\"in\" needs a list"_s);
        const qsizetype n = filter.value.toList().size();
        if (n == 0 || n > kMaxInValues)
            throwInvalid(u"\"in\" needs 1 to 30 values"_s);
    } else if (op != FilterOp::Equal && op != FilterOp::NotEqual && op != FilterOp::ArrayContains) {
        // Equal, NotEqual and ArrayContains skip this test, so "== null" and "!= NaN" can be
        // built.
        if (cloud_value::isNull(filter.value) || isNaN(filter.value))
            throwInvalid(u"a range filter cannot compare with null or NaN"_s);
    }
    CloudQuery q = *this;
    q.m_filters.append(std::move(filter));
    return q;
}

CloudQuery CloudQuery::orderBy(QStringView field, Direction direction) const
{
    CloudQuery q = *this;
    q.m_orders.append(QueryOrder{FieldPath::parse(field), direction});
    return q;
}

CloudQuery CloudQuery::limit(int n) const
{
    if (n <= 0)
        throwInvalid(u"the limit must be positive"_s);
    CloudQuery q = *this;
    q.m_limit = n;
    return q;
}

CloudQuery CloudQuery::startAfter(const CloudPath &documentPath, const QVariantMap &documentData) const
{
    if (!documentPath.isDocument())
        throwInvalid(u"a cursor needs a document path"_s);
    CloudQuery q = *this;
    // A second call replaces the cursor, whereas where() and orderBy() add to their lists.
    q.m_startAfter = Cursor{documentPath, documentData};
    return q;
}

QList<QueryOrder> CloudQuery::effectiveOrders() const
{
    if (!m_orders.isEmpty())
        return m_orders;
    // With filters a == 1, b > 2, c < 9 and no orderBy, the result is b ascending. NotEqual counts
    // as an inequality here too. The document path is not an entry of the returned list.
    for (const QueryFilter &f : m_filters) {
        if (isInequality(f.op))
            return {QueryOrder{f.field, Direction::Ascending}};
    }
    return {};
}

QString CloudQuery::describe() const
{
    QString text = m_group ? u"group "_s + m_collectionId : m_collection.toString();
    // Operands are left out of the text, as is the cursor's document data.
    for (const QueryFilter &f : m_filters)
        text += u" where "_s + f.field.toString() + u' ' + opText(f.op) + u" ..."_s;
    for (const QueryOrder &o : m_orders)
        text += u" orderBy "_s + o.field.toString() + (o.direction == Direction::Descending ? u" desc"_s : QString());
    if (m_limit)
        text += u" limit "_s + QString::number(*m_limit);
    if (m_startAfter)
        text += u" startAfter "_s + m_startAfter->path.id();
    return text;
}

} // namespace norvale
