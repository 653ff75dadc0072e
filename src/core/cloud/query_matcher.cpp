/*
 * Evaluates query filters and result order on document data in memory, without keeping any state.
 * A document has to pass every filter, and the first failure ends the check. Ordering compares
 * field by field and settles ties by path; it takes an absent field as null, so leaving out
 * documents that lack an order field is a separate check.
 */
#include "core/cloud/query_matcher.h"

#include "core/cloud/cloud_value.h"

namespace norvale::query_matcher {

bool filterMatches(const QueryFilter &filter, const QVariantMap &data)
{
    const std::optional<QVariant> value = cloud_value::valueAt(data, filter.field);
    // A document without the field fails every operator, NotEqual included.
    if (!value)
        return false;
    switch (filter.op) {
    case FilterOp::Equal:
        return cloud_value::compare(*value, filter.value) == 0;
    case FilterOp::NotEqual:
        return cloud_value::compare(*value, filter.value) != 0;
    case FilterOp::Less:
    case FilterOp::LessOrEqual:
    case FilterOp::Greater:
    case FilterOp::GreaterOrEqual: {
        // Values of different type order never satisfy a range, whichever way compare() would sort
        // them.
        if (cloud_value::typeOrder(*value) != cloud_value::typeOrder(filter.value))
            return false;
        const int c = cloud_value::compare(*value, filter.value);
        switch (filter.op) {
        case FilterOp::Less: return c < 0;
        case FilterOp::LessOrEqual: return c <= 0;
        case FilterOp::Greater: return c > 0;
        // Stands for GreaterOrEqual, the only operator left of the four that reach this switch.
        default: return c >= 0;
        }
    }
    case FilterOp::In: {
        // An empty candidate list matches nothing.
        const QVariantList candidates = filter.value.toList();
        for (const QVariant &c : candidates) {
            if (cloud_value::compare(*value, c) == 0)
                return true;
        }
        return false;
    }
    case FilterOp::ArrayContains: {
        if (cloud_value::kindOf(*value) != cloud_value::Kind::Array)
            return false;
        const QVariantList elements = value->toList();
        for (const QVariant &e : elements) {
            if (cloud_value::compare(e, filter.value) == 0)
                return true;
        }
        return false;
    }
    }
    return false;
}

bool matchesFilters(const CloudQuery &query, const QVariantMap &data)
{
    for (const QueryFilter &f : query.filters()) {
        if (!filterMatches(f, data))
            return false;
    }
    return true;
}

bool hasOrderFields(const QList<QueryOrder> &orders, const QVariantMap &data)
{
    for (const QueryOrder &o : orders) {
        if (!cloud_value::valueAt(data, o.field))
            return false;
    }
    return true;
}

int compareResults(const QList<QueryOrder> &orders, const CloudPath &pathA, const QVariantMap &a,
                   const CloudPath &pathB, const QVariantMap &b)
{
    for (const QueryOrder &o : orders) {
        const QVariant x = cloud_value::valueAt(a, o.field).value_or(cloud_value::null());
        const QVariant y = cloud_value::valueAt(b, o.field).value_or(cloud_value::null());
        int c = cloud_value::compare(x, y);
        if (c != 0)
            return o.direction == Direction::Descending ? -c : c;
    }
    // Equal fields fall back to the path, so two different documents do not tie. Ordered by n
    // descending, two documents with n = 3 come with the greater path first; without orders the
    // path ascends.
    const auto order = pathA <=> pathB;
    int c = order < 0 ? -1 : (order > 0 ? 1 : 0);
    if (!orders.isEmpty() && orders.last().direction == Direction::Descending)
        c = -c;
    return c;
}

} // namespace norvale::query_matcher
