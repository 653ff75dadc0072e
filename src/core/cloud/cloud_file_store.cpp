/*
 * Checks the form of an object path and throws at the first fault found; a normal return means
 * that the path passed.
 */
#include "core/cloud/cloud_file_store.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"

using namespace Qt::StringLiterals;

namespace norvale {

void CloudFileStore::checkObjectPath(QStringView objectPath)
{
    const auto refuse = [&](const QString &why) {
        throw CloudError(cloud_codes::invalidArgument, u"Invalid object path: "_s + why);
    };
    if (objectPath.isEmpty())
        refuse(u"empty"_s);
    // Counted in UTF-8, not in characters: 600 times "é" is 1200 bytes and is refused.
    if (objectPath.toUtf8().size() > 1024)
        refuse(u"longer than 1024 bytes"_s);
    if (objectPath.startsWith(u'/'))
        refuse(u"absolute"_s);
    for (const QChar c : objectPath) {
        // A backslash or a colon would name another folder or a drive on Windows.
        if (c == u'\\' || c == u':')
            refuse(u"backslash or colon"_s);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            refuse(u"control character"_s);
    }
    // split keeps empty parts, so "a//b" and "a/" both fail here, the latter on the empty part
    // after its slash.
    for (const QStringView segment : objectPath.split(u'/')) {
        if (segment.isEmpty())
            refuse(u"empty segment"_s);
        if (segment == u"." || segment == u"..")
            refuse(u"relative segment"_s);
    }
}

} // namespace norvale
