#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <compare>
#include <optional>

namespace norvale {

// A path of the document database: "shops/s1" (a document, an even number of segments) or
// "shops/s1/products" (a collection, an odd number). Every segment is checked when the path is
// made, so a path that exists is one the platform would accept: no empty segment, no "." or
// "..", no id of the reserved "__x__" form, at most 1,500 bytes a segment.
class CloudPath {
public:
    CloudPath() = default;  // the root: neither a document nor a collection

    // Throws CloudError "invalid-argument" for a malformed path. Leading and trailing slashes are
    // not accepted: an id never carries one.
    static CloudPath parse(QStringView path);
    static std::optional<CloudPath> tryParse(QStringView path);
    static CloudPath fromSegments(const QStringList &segments);
    static bool isValidSegment(QStringView segment);

    const QStringList &segments() const { return m_segments; }
    qsizetype depth() const { return m_segments.size(); }
    bool isRoot() const { return m_segments.isEmpty(); }
    bool isDocument() const { return !m_segments.isEmpty() && m_segments.size() % 2 == 0; }
    bool isCollection() const { return m_segments.size() % 2 == 1; }

    // The last segment: a document's id or a collection's id.
    QString id() const { return m_segments.isEmpty() ? QString() : m_segments.last(); }
    // The collection a document lies in, or the document a collection hangs under (root for a
    // top-level collection).
    CloudPath parent() const;
    // Throws "invalid-argument" for a malformed segment or a segment that holds a slash path
    // that would not make a valid path.
    CloudPath child(QStringView relativePath) const;
    // True when this path equals `other` or lies beneath it.
    bool isWithin(const CloudPath &other) const;

    QString toString() const { return m_segments.join(u'/'); }

    friend bool operator==(const CloudPath &, const CloudPath &) = default;
    // The platform's order of document keys: segment by segment, each by code points.
    friend std::strong_ordering operator<=>(const CloudPath &a, const CloudPath &b);

private:
    explicit CloudPath(QStringList segments) : m_segments(std::move(segments)) {}

    QStringList m_segments;
};

// Compares texts by Unicode code points, the order the platform gives strings (the order of
// their UTF-8 bytes), which differs from UTF-16 order above the surrogate range.
int compareCodePoints(QStringView a, QStringView b);

} // namespace norvale
