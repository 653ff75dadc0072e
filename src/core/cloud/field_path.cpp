/*
 * Turns dotted text into a list of segments and back, and compares paths segment by segment. Both
 * factories throw on an empty path or an empty segment, so only a default-constructed path has no
 * segments. toString quotes more than parse demands, and its text parses back to the same
 * segments.
 */
#include "core/cloud/field_path.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
[[noreturn]] void throwInvalid(QStringView path)
{
    throw CloudError(cloud_codes::invalidArgument, u"Invalid field path \""_s + path.toString() + u'"');
}

// ASCII letters, underscores and digits only, with no digit first: "a1" stays bare, "1a" gets
// backticks.
bool isSimpleSegment(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || (i > 0 && digit)))
            return false;
    }
    return true;
}
} // namespace

// Reads the text in one pass, collecting a segment in `current`. In prices.`1.5kg` the second dot
// falls between backticks and is kept, which gives "prices" and "1.5kg".
FieldPath FieldPath::parse(QStringView dotted)
{
    FieldPath path;
    QString current;
    bool quoted = false;
    bool segmentWasQuoted = false;
    for (qsizetype i = 0; i < dotted.size(); ++i) {
        const QChar c = dotted[i];
        if (quoted) {
            if (c == u'\\') {
                // A backslash at the very end has nothing to escape.
                if (i + 1 >= dotted.size())
                    throwInvalid(dotted);
                current.append(dotted[++i]);
            } else if (c == u'`') {
                quoted = false;
            } else {
                current.append(c);
            }
        } else if (c == u'`') {
            // A backtick may only open a segment, so a`b` is refused.
            if (!current.isEmpty())
                throwInvalid(dotted);
            quoted = true;
            segmentWasQuoted = true;
        } else if (c == u'.') {
            if (current.isEmpty())
                throwInvalid(dotted);
            path.m_segments.append(std::exchange(current, QString()));
            segmentWasQuoted = false;
        } else {
            // After the closing backtick only a dot or the end may follow.
            if (segmentWasQuoted)
                throwInvalid(dotted);
            current.append(c);
        }
    }
    // Catches an unclosed backtick, empty text and a trailing dot as in "a.".
    if (quoted || current.isEmpty())
        throwInvalid(dotted);
    path.m_segments.append(current);
    return path;
}

FieldPath FieldPath::fromSegments(QStringList segments)
{
    FieldPath path;
    for (const QString &s : segments) {
        if (s.isEmpty())
            throwInvalid(segments.join(u'.'));
    }
    path.m_segments = std::move(segments);
    // Tested on the member, since `segments` has been moved from.
    if (path.m_segments.isEmpty())
        throwInvalid(u"");
    return path;
}

QString FieldPath::toString() const
{
    QString out;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (i > 0)
            out.append(u'.');
        const QString &s = m_segments[i];
        if (isSimpleSegment(s)) {
            out.append(s);
            continue;
        }
        out.append(u'`');
        for (QChar c : s) {
            if (c == u'`' || c == u'\\')
                out.append(u'\\');
            out.append(c);
        }
        out.append(u'`');
    }
    return out;
}

bool FieldPath::isPrefixOf(const FieldPath &other) const
{
    // Also keeps the index below within `other`. A path is a prefix of itself.
    if (m_segments.size() > other.m_segments.size())
        return false;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (m_segments[i] != other.m_segments[i])
            return false;
    }
    return true;
}

} // namespace norvale
