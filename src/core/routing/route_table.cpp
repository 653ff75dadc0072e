/*
 * Turns a location into a RouteMatch: match() separates path and query and cuts the path into
 * segments, then matchRoutes walks the route tree depth first. Siblings are tried in list order
 * and the first full match wins, so a literal route must stand before a parameter route that would
 * also accept it. The result points at the table's own route definitions, so it must not outlive
 * them.
 */
#include "core/routing/route_table.h"

#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace norvale {

std::optional<QString> RouteMatch::pathParameter(const QString &name) const
{
    if (auto it = pathParameters.find(name); it != pathParameters.end())
        return *it;
    return std::nullopt;
}

std::optional<QString> RouteMatch::queryParameter(const QString &name) const
{
    if (auto it = queryParameters.find(name); it != queryParameters.end())
        return *it;
    return std::nullopt;
}

namespace {

QStringList templateSegments(const QString &path)
{
    // The template "/" yields no segments, so such a route consumes nothing and leaves the whole
    // path to its children.
    return path.split(u'/', Qt::SkipEmptyParts);
}

// Joins a child's template to its parent's as the pattern reads: "/shop/:shopId" + "cart".
QString joinPattern(const QString &parent, const QString &child)
{
    // Keeps a single slash at the joint: "/" with "/cart" gives "/cart", not "//cart".
    if (child.startsWith(u'/'))
        return parent.endsWith(u'/') ? parent + child.mid(1) : parent + child;
    if (parent.endsWith(u'/'))
        return parent + child;
    return parent + u'/' + child;
}

// For "/shop/s1/cart", a route "/shop/:shopId" takes two segments, and its child "cart" is tried
// from index 2.
bool matchRoutes(const QList<RouteDefinition> &routes, const QStringList &segments, qsizetype from,
                 const QString &parentPattern, RouteMatch &out)
{
    for (const RouteDefinition &route : routes) {
        const QStringList tmpl = templateSegments(route.path);
        if (from + tmpl.size() > segments.size())
            continue;
        QHash<QString, QString> params;
        bool ok = true;
        for (qsizetype i = 0; i < tmpl.size() && ok; ++i) {
            const QString &t = tmpl.at(i);
            const QString &s = segments.at(from + i);
            if (t.startsWith(u':'))
                params.insert(t.mid(1), s);
            else
                ok = t == s;
        }
        if (!ok)
            continue;
        const QString pattern = parentPattern.isEmpty() ? route.path : joinPattern(parentPattern, route.path);
        const qsizetype next = from + tmpl.size();
        // Works on a copy, so a branch that fails deeper down leaves no parameters or routes in
        // `out`.
        RouteMatch attempt = out;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            attempt.pathParameters.insert(it.key(), it.value());
        attempt.routes.append(&route);
        // A route that uses up the path wins before its children are looked at.
        if (next == segments.size()) {
            attempt.pattern = pattern;
            out = attempt;
            return true;
        }
        if (matchRoutes(route.children, segments, next, pattern, attempt)) {
            out = attempt;
            return true;
        }
    }
    return false;
}

} // namespace

RouteMatch RouteTable::match(const QString &location) const
{
    RouteMatch result;
    result.location = location;
    const qsizetype q = location.indexOf(u'?');
    QString path = q < 0 ? location : location.left(q);
    const qsizetype hash = path.indexOf(u'#');
    if (hash >= 0)
        path.truncate(hash);
    if (path.isEmpty())
        path = u"/"_s;
    result.path = path;
    if (q >= 0) {
        const QUrlQuery query(location.mid(q + 1));
        // The first value of a repeated key stays: "a=1&a=2" gives 1.
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
            if (!result.queryParameters.contains(key))
                result.queryParameters.insert(key, value);
    }
    // Inner empty segments stay ("/shop//cart" keeps an empty shop id); the leading and a
    // trailing slash don't count.
    QString trimmed = path.mid(path.startsWith(u'/') ? 1 : 0);
    if (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    // Splitting an empty string would give one empty segment, and "/" would then not match a root
    // route.
    const QStringList segments = trimmed.isEmpty() ? QStringList{} : trimmed.split(u'/');
    RouteMatch found = result;
    if (matchRoutes(m_routes, segments, 0, QString(), found)) {
        // Decoded only after matching, so an encoded slash (%2F) stays inside its parameter
        // instead of splitting it.
        for (QString &v : found.pathParameters)
            v = QUrl::fromPercentEncoding(v.toUtf8());
        return found;
    }
    return result;
}

} // namespace norvale
