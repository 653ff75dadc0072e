/*
 * Matches table rows against a search text. The constructor prepares the lower-case text and the
 * phone key once, and matches() then tests each row against them, passing the row's phone through
 * the same phoneKey().
 */
#include "features/reports/domain/report_contact_search.h"

#include "shared/utils/phone_utils.h"

namespace norvale {

namespace {

// Any script's digits, written as ASCII ones.
QString digitsOnly(const QString &text)
{
    // Separators and letters are dropped: "٠٧٧-1" becomes "0771".
    QString out;
    for (const QChar c : text)
        if (c.isDigit())
            out.append(QChar(u'0' + c.digitValue()));
    return out;
}

} // namespace

ReportContactSearch::ReportContactSearch(const QString &text)
    : m_text(text), m_lower(text.toLower()), m_digits(text.isEmpty() ? QString() : phoneKey(text))
{
}

QString ReportContactSearch::phoneKey(const std::optional<QString> &phone)
{
    if (!phone)
        return {};
    if (const std::optional<QString> canonical = PhoneUtils::canonical(phone); canonical && !canonical->isEmpty())
        return *canonical;
    return digitsOnly(*phone);
}

bool ReportContactSearch::matches(const QString &name, const std::optional<QString> &address,
                                  const std::optional<QString> &phone) const
{
    if (m_text.isEmpty())
        return true;
    // A text without a number has empty m_digits, and every string contains the empty one, so
    // without this check each row would match by phone.
    return name.toLower().contains(m_lower) || address.value_or(QString()).toLower().contains(m_lower)
           || (!m_digits.isEmpty() && phoneKey(phone).contains(m_digits));
}

} // namespace norvale
