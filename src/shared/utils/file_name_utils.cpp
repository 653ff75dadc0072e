/*
 * Builds the name character by character, then collapses runs of dots and strips the edges. For
 * example, "../a" becomes ".._a", then "._a" and finally "_a".
 */
#include "shared/utils/file_name_utils.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace norvale {

QString sanitizeFileName(QStringView name, QStringView fallback)
{
    QString result;
    result.reserve(name.size());
    for (const QChar ch : name) {
        // Invisible characters are dropped before the dots are collapsed, so one placed between
        // two dots cannot keep them apart.
        if (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format)
            continue;
        switch (ch.unicode()) {
        case u'/':
        case u'\\':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            result.append(u'_');
            break;
        default:
            result.append(ch);
        }
    }
    static const QRegularExpression dots(u"\\.{2,}"_s);
    result.replace(dots, u"."_s);
    // Leading dots hide a file, trailing dots and spaces are dropped by Windows.
    while (!result.isEmpty() && (result.front() == u'.' || result.front().isSpace()))
        result.remove(0, 1);
    while (!result.isEmpty() && (result.back() == u'.' || result.back().isSpace()))
        result.chop(1);
    // The fallback is returned as given, without these steps, so the caller must pass a usable
    // name.
    if (result.isEmpty())
        return fallback.toString();
    return result;
}

} // namespace norvale
