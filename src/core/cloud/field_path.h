#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace norvale {

// A path to a field inside a document: "stock", "settings.currency". A segment that is not a
// simple name can be written between backticks ("prices.`1.5kg`"), a backtick or backslash inside
// them escaped by a backslash, as the platform's field paths are written.
class FieldPath {
public:
    FieldPath() = default;

    // Throws CloudError "invalid-argument" for an empty path or an empty segment.
    static FieldPath parse(QStringView dotted);
    static FieldPath fromSegments(QStringList segments);

    const QStringList &segments() const { return m_segments; }
    bool isEmpty() const { return m_segments.isEmpty(); }
    // The canonical text: simple segments bare, others between backticks.
    QString toString() const;
    bool isPrefixOf(const FieldPath &other) const;

    friend bool operator==(const FieldPath &, const FieldPath &) = default;

private:
    QStringList m_segments;
};

} // namespace norvale
