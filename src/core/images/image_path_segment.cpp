/*
 * Judges a segment in one pass: a forbidden character refuses it at once, while the
 * dots-and-spaces rule is settled only after the last character.
 */
#include "core/images/image_path_segment.h"

namespace norvale {

bool isSafePathSegment(QStringView segment)
{
    if (segment.isEmpty())
        return false;
    bool onlyDotsAndSpaces = true;
    for (const QChar c : segment) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == u'/' || u == u'\\' || u == u':')
            return false;
        if (u != u'.' && u != u' ')
            onlyDotsAndSpaces = false;
    }
    return !onlyDotsAndSpaces;
}

} // namespace norvale
