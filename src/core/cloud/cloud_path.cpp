/*
 * Parses, joins and compares slash-separated cloud paths, held as lists of segments. parse,
 * tryParse and fromSegments put each segment through isValidSegment, and child parses what it
 * appends, so joining can't bring in a refused segment. They differ in how they fail: tryParse
 * gives nothing, the others throw. Ordering goes segment by segment through compareCodePoints.
 */
#include "core/cloud/cloud_path.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// In UTF-8 bytes. A segment of 500 units can't exceed it (500 x 3 = 1500), so only longer ones are
// encoded to be measured.
constexpr qsizetype kMaxSegmentBytes = 1500;

[[noreturn]] void throwInvalid(QStringView path, const QString &why)
{
    throw CloudError(cloud_codes::invalidArgument, u"Invalid path \""_s + path.toString() + u"\": "_s + why);
}
} // namespace

bool CloudPath::isValidSegment(QStringView segment)
{
    if (segment.isEmpty() || segment == u"." || segment == u"..")
        return false;
    if (segment.contains(u'/'))
        return false;
    // Four is the shortest length at which the two pairs don't overlap: "____" is refused, "___"
    // is allowed.
    if (segment.size() >= 4 && segment.startsWith(u"__") && segment.endsWith(u"__"))
        return false;
    // Each UTF-16 unit is at most 3 UTF-8 bytes; count exactly only when it could matter.
    if (segment.size() * 3 > kMaxSegmentBytes && segment.toUtf8().size() > kMaxSegmentBytes)
        return false;
    return true;
}

std::optional<CloudPath> CloudPath::tryParse(QStringView path)
{
    if (path.isEmpty())
        return std::nullopt;
    QStringList segments;
    // tokenize keeps empty parts, so a leading, trailing or doubled slash makes the whole path
    // invalid.
    for (QStringView segment : path.tokenize(u'/')) {
        if (!isValidSegment(segment))
            return std::nullopt;
        segments.append(segment.toString());
    }
    return CloudPath(std::move(segments));
}

CloudPath CloudPath::parse(QStringView path)
{
    // tryParse refuses an empty path too; testing it first only gives a more exact message.
    if (path.isEmpty())
        throwInvalid(path, u"the path is empty"_s);
    auto parsed = tryParse(path);
    if (!parsed)
        throwInvalid(path, u"a segment is empty, \".\", \"..\", of the reserved form __x__, or too long"_s);
    return std::move(*parsed);
}

CloudPath CloudPath::fromSegments(const QStringList &segments)
{
    for (const QString &segment : segments) {
        if (!isValidSegment(segment))
            throwInvalid(segments.join(u'/'), u"invalid segment \""_s + segment + u'"');
    }
    // An empty list passes the loop and gives an empty path, which parse would refuse.
    return CloudPath(segments);
}

CloudPath CloudPath::parent() const
{
    if (m_segments.isEmpty())
        return {};
    return CloudPath(m_segments.mid(0, m_segments.size() - 1));
}

CloudPath CloudPath::child(QStringView relativePath) const
{
    // The tail may hold several segments: "shops" with "s1/orders" gives "shops/s1/orders".
    const CloudPath tail = parse(relativePath);
    QStringList segments = m_segments;
    segments.append(tail.m_segments);
    return CloudPath(std::move(segments));
}

// Compares whole segments, so "shops/s10" is not within "shops/s1". A path is within itself and
// within the empty path.
bool CloudPath::isWithin(const CloudPath &other) const
{
    if (other.m_segments.size() > m_segments.size())
        return false;
    for (qsizetype i = 0; i < other.m_segments.size(); ++i) {
        if (m_segments[i] != other.m_segments[i])
            return false;
    }
    return true;
}

std::strong_ordering operator<=>(const CloudPath &a, const CloudPath &b)
{
    const qsizetype n = std::min(a.m_segments.size(), b.m_segments.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int c = compareCodePoints(a.m_segments[i], b.m_segments[i]);
        if (c != 0)
            return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // With equal leading segments the shorter path sorts first: "shops" before "shops/s1".
    return a.m_segments.size() <=> b.m_segments.size();
}

int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Surrogates (D800-DFFF) encode code points above FFFF, which sort after E000-FFFF.
        auto fix = [](char16_t u) -> int {
            // The two ranges trade places: E000-FFFF moves down to D800-F7FF, and the surrogates
            // move up to F800-FFFF. So FFFD becomes F7FD and the surrogate D83D becomes F83D,
            // which sorts after it.
            if (u >= 0xE000)
                return u - 0x800;
            if (u >= 0xD800)
                return u + 0x2000;
            return u;
        };
        return fix(x) < fix(y) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace norvale
