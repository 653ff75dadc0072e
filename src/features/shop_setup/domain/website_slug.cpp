#include "features/shop_setup/domain/website_slug.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

bool isSlugCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
}

// White space as a JavaScript "\s" means it, the no-break and other Unicode spaces included.
bool isWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
           u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

bool isAsciiWordCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

} // namespace

std::optional<QString> websiteSlugError(QStringView slug)
{
    if (slug.isEmpty())
        return std::nullopt;
    if (slug.size() < 3)
        return kSlugTooShort;
    for (QChar c : slug) {
        if (!isSlugCharacter(c))
            return kSlugBadCharacters;
    }
    return std::nullopt;
}

QString slugFromName(QStringView name)
{
    // The steps are spelled out by hand: a regular expression's \w and \s would either take
    // Arabic letters as word characters or miss the non-ASCII spaces.
    const QString lower = name.toString().toLower();
    QString dashed;
    bool inSpace = false;
    for (QChar c : lower) {
        if (isWhiteSpace(c)) {
            if (!inSpace)
                dashed.append(u'-');
            inSpace = true;
            continue;
        }
        inSpace = false;
        if (isAsciiWordCharacter(c) || c == u'-')
            dashed.append(c);
    }
    QString slug;
    for (QChar c : dashed) {
        if (!isSlugCharacter(c))
            continue;
        if (c == u'-' && slug.endsWith(u'-'))
            continue;
        slug.append(c);
    }
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    return slug;
}

QString fallbackSlug(QRandomGenerator &random)
{
    return u"shop-"_s + u"%1"_s.arg(random.bounded(1'000'000), 6, 10, QChar(u'0'));
}

QString autoSlug(QStringView name, QRandomGenerator &random)
{
    const QString slug = slugFromName(name);
    return slug.size() >= 3 ? slug : fallbackSlug(random);
}

} // namespace norvale
