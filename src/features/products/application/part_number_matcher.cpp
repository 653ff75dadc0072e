#include "features/products/application/part_number_matcher.h"

#include "features/products/domain/product.h"
#include "shared/utils/arabic_text_utils.h"

namespace norvale {

namespace {

// White space as the catalogue's search treats it everywhere: the ASCII controls and space, and
// the Unicode spaces (no-break, Ogham, the en/em family, line and paragraph separators, narrow
// no-break, medium mathematical, ideographic, and the byte-order mark).
bool isWhiteSpace(char16_t c)
{
    switch (c) {
    case u'\t': case u'\n': case 0x000B: case u'\f': case u'\r': case u' ':
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isPartSeparator(char16_t c)
{
    return isWhiteSpace(c) || c == u'-' || c == u'.' || c == u'_' || c == u'/';
}

} // namespace

QString normalizePartNumber(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar ch : text) {
        if (!isPartSeparator(ch.unicode()))
            kept.append(ch);
    }
    return kept.toLower();
}

bool productMatchesPartIdentifiers(const Product &product, QStringView normalizedQuery, QStringView query)
{
    const QString part = normalizePartNumber(query);
    if (!part.isEmpty()) {
        for (const QString &number : product.allPartNumbers()) {
            if (normalizePartNumber(number).contains(part))
                return true;
        }
    }
    if (normalizedQuery.isEmpty())
        return false;
    for (const QString &entry : product.fitment) {
        if (normalizeArabicText(entry).toLower().contains(normalizedQuery))
            return true;
    }
    return false;
}

} // namespace norvale
