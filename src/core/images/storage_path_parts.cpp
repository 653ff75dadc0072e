/*
 * Turns a download address into its shop, kind, optional product and file name, and maps that
 * result to local folder names. Parsing splits the still-encoded address first, decodes only the
 * object segment, and checks every decoded part before one is stored.
 */
#include "core/images/storage_path_parts.h"

#include "core/images/image_path_segment.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace norvale {

std::optional<StoragePathParts> StoragePathParts::fromDownloadUrl(QStringView address)
{
    const QUrl url(address.toString(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // Kept encoded here so that the object path's own slashes, written %2F, don't split it:
    // /v0/b/x/o/shops%2Fs1%2Flogo%2Fa.png has "o" at index 4 and the whole object path at 5.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    const qsizetype o = segments.indexOf(u"o"_s);
    if (o < 0 || o + 1 >= segments.size())
        return std::nullopt;
    const QString objectPath = QUrl::fromPercentEncoding(segments[o + 1].toUtf8());
    // Checked after decoding: "%2E%2E" and "%5C" are as hostile as ".." and "\".
    const QStringList parts = objectPath.split(u'/');
    if (parts.size() < 3 || parts[0] != u"shops"_s)
        return std::nullopt;
    for (const QString &part : parts) {
        if (!isSafePathSegment(part))
            return std::nullopt;
    }
    StoragePathParts result;
    result.shopId = parts[1];
    result.kind = parts[2];
    if (result.kind == u"logo"_s && parts.size() >= 4) {
        result.fileName = parts[3];
        return result;
    }
    if (result.kind == u"product_images"_s && parts.size() >= 5) {
        result.productId = parts[3];
        result.fileName = parts[4];
        return result;
    }
    return std::nullopt;
}

QStringList StoragePathParts::localFolderSegments() const
{
    if (isLogo())
        return {u"logo"_s};
    return {u"products"_s, productId.value_or(QString())};
}

} // namespace norvale
