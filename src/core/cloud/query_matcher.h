#pragma once

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"

#include <QList>
#include <QVariantMap>

namespace norvale::query_matcher {

// The platform's query semantics, for a backend that evaluates queries itself.

// Whether a document passes every filter of the query.
bool matchesFilters(const CloudQuery &query, const QVariantMap &data);
// Whether a document has every field the query orders by (one that lacks one is left out).
bool hasOrderFields(const QList<QueryOrder> &orders, const QVariantMap &data);
// The result order: the orders given, then the document path in the last order's direction.
int compareResults(const QList<QueryOrder> &orders, const CloudPath &pathA, const QVariantMap &a,
                   const CloudPath &pathB, const QVariantMap &b);
bool filterMatches(const QueryFilter &filter, const QVariantMap &data);

} // namespace norvale::query_matcher
