#pragma once

#include <QString>

#include <optional>

namespace norvale {

// The search of the customer and supplier tables. A row matches when its name or address holds
// the text, letter case aside, or, for a text with digits, when its phone holds them: both sides
// in their canonical form where they have one, else as their digits alone. An empty text matches
// every row.
class ReportContactSearch {
public:
    explicit ReportContactSearch(const QString &text);

    bool isEmpty() const { return m_text.isEmpty(); }
    bool matches(const QString &name, const std::optional<QString> &address, const std::optional<QString> &phone) const;

    // The canonical form of a phone, else its digits; empty without a number.
    static QString phoneKey(const std::optional<QString> &phone);

private:
    QString m_text;
    QString m_lower;
    QString m_digits;
};

} // namespace norvale
