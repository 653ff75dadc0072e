#include "core/images/local_image_reference.h"

#include "core/images/image_path_segment.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString LocalImageReference::kindFolder(Kind kind)
{
    switch (kind) {
    case Kind::Product:
        return u"products"_s;
    case Kind::Composite:
        return u"composites"_s;
    case Kind::Logo:
        return u"logo"_s;
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn when a
    // new kind is left out.
    return {};
}

std::optional<LocalImageReference> LocalImageReference::parse(QStringView text)
{
    if (!text.startsWith(kScheme))
        return std::nullopt;
    const QList<QStringView> segments = text.mid(kScheme.size()).split(u'/');
    if (segments.size() < 3)
        return std::nullopt;
    for (const QStringView segment : segments) {
        if (!isSafePathSegment(segment))
            return std::nullopt;
    }
    LocalImageReference reference;
    reference.shopId = segments[0].toString();
    const QStringView kind = segments[1];
    if (kind == u"logo") {
        reference.kind = Kind::Logo;
        reference.fileName = segments[2].toString();
        return reference;
    }
    if (kind == u"products")
        reference.kind = Kind::Product;
    else if (kind == u"composites")
        reference.kind = Kind::Composite;
    else
        return std::nullopt;
    // "s1/products/a.jpg" has three segments, enough for a logo but one short here, so "a.jpg" is
    // not mistaken for a record id.
    if (segments.size() < 4)
        return std::nullopt;
    reference.recordId = segments[2].toString();
    reference.fileName = segments[3].toString();
    return reference;
}

QString LocalImageReference::toString() const
{
    QString text = kScheme.toString() + shopId + u'/' + kindFolder(kind) + u'/';
    if (kind != Kind::Logo)
        text += recordId + u'/';
    return text + fileName;
}

QStringList LocalImageReference::folderSegments() const
{
    if (kind == Kind::Logo)
        return {kindFolder(kind)};
    return {kindFolder(kind), recordId};
}

} // namespace norvale
