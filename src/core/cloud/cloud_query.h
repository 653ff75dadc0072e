#pragma once

#include "core/cloud/cloud_path.h"
#include "core/cloud/field_path.h"

#include <QVariantMap>

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace norvale {

enum class FilterOp { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, In, ArrayContains };
enum class Direction { Ascending, Descending };

struct QueryFilter {
    FieldPath field;
    FilterOp op = FilterOp::Equal;
    QVariant value;  // a list for In
};

struct QueryOrder {
    FieldPath field;
    Direction direction = Direction::Ascending;
};

// A query over one collection or over every collection with one id (a collection-group query).
// It is a value: each builder call returns a new query. Filters are joined by AND. Results come
// in the orderBy order, then by document path; with no orderBy and an inequality filter, by that
// field first, as the platform orders them. A document without an orderBy field is left out; a
// filter matches only a document that has the field ("== null" matches a stored null, never an
// absent field); a range filter matches only values of the operand's type (numbers count as one
// type).
class CloudQuery {
public:
    // Throws "invalid-argument" when the path is not a collection's.
    static CloudQuery collection(const CloudPath &collectionPath);
    static CloudQuery collection(QStringView collectionPath) { return collection(CloudPath::parse(collectionPath)); }
    // Throws "invalid-argument" for an id that is not a valid path segment.
    static CloudQuery collectionGroup(QStringView collectionId);

    // Throws "invalid-argument" for a malformed field path, an unsupported value, a range
    // compared with null or NaN, or an In list that is empty or longer than 30.
    CloudQuery where(QStringView field, FilterOp op, const QVariant &value) const;
    CloudQuery orderBy(QStringView field, Direction direction = Direction::Ascending) const;
    // Throws "invalid-argument" unless n > 0.
    CloudQuery limit(int n) const;
    // Results begin after this document in the query's order (its order fields, then its path),
    // as the platform's startAfter cursor: how a caller pages through a large result.
    CloudQuery startAfter(const CloudPath &documentPath, const QVariantMap &documentData) const;

    bool isCollectionGroup() const { return m_group; }
    const CloudPath &collectionPath() const { return m_collection; }  // for a collection query
    const QString &collectionId() const { return m_collectionId; }
    const QList<QueryFilter> &filters() const { return m_filters; }
    const QList<QueryOrder> &orders() const { return m_orders; }
    std::optional<int> limitCount() const { return m_limit; }
    struct Cursor {
        CloudPath path;
        QVariantMap data;
    };
    const std::optional<Cursor> &startAfterCursor() const { return m_startAfter; }

    // The order results come in: the explicit orders, or the first inequality field; the
    // document path follows in the direction of the last order.
    QList<QueryOrder> effectiveOrders() const;
    // A short text for log lines: "shops/s1/sales where shopId == ... limit 5".
    QString describe() const;

private:
    CloudQuery() = default;

    bool m_group = false;
    CloudPath m_collection;
    QString m_collectionId;
    QList<QueryFilter> m_filters;
    QList<QueryOrder> m_orders;
    std::optional<int> m_limit;
    std::optional<Cursor> m_startAfter;
};

} // namespace norvale
