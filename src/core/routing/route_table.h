#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace norvale {

struct RouteMatch;

// One route: a path template whose segments are literals or ":name" parameters, the page it
// builds, an optional check of its own run after the global redirect, and its child routes
// (whose templates are relative: "cart" under "/shop/:shopId").
struct RouteDefinition {
    using PageBuilder = std::function<QWidget *(const RouteMatch &match, QWidget *parent)>;
    // Where to send the user instead, or nothing to stay.
    using RouteCheck = std::function<std::optional<QString>(const RouteMatch &match)>;

    QString path;
    PageBuilder page;
    RouteCheck check;
    QList<RouteDefinition> children;
};

// A location resolved against the table.
struct RouteMatch {
    QString location;  // as asked for, query included
    QString path;      // the location's path
    // The matched routes' templates joined, "/shop/:shopId/cart"; empty when nothing matched.
    QString pattern;
    QHash<QString, QString> pathParameters;
    QHash<QString, QString> queryParameters;
    // The matched routes from the top-level one down; empty when nothing matched.
    QList<const RouteDefinition *> routes;

    bool matched() const { return !routes.isEmpty(); }
    std::optional<QString> pathParameter(const QString &name) const;
    std::optional<QString> queryParameter(const QString &name) const;
};

class RouteTable {
public:
    explicit RouteTable(QList<RouteDefinition> routes = {}) : m_routes(std::move(routes)) {}

    // The first route, depth first in table order, whose whole template matches the path. A
    // parameter matches one segment, the empty one included, so a page can refuse an empty id
    // with its own message. Query values are percent-decoded.
    RouteMatch match(const QString &location) const;

    const QList<RouteDefinition> &routes() const { return m_routes; }

private:
    QList<RouteDefinition> m_routes;
};

} // namespace norvale
