#include "shared/utils/arabic_text_utils.h"

namespace norvale {

namespace {
bool isDroppedMark(char16_t c)
{
    return (c >= 0x064B && c <= 0x0655) || c == 0x0670 || c == 0x0640;
}
} // namespace

QString normalizeArabicText(QStringView text)
{
    // Trimming comes first on purpose: a space that reaches an end only after a mark is deleted
    // stays (as one space), which keeps keys stable for texts already stored.
    const QStringView trimmed = text.trimmed();
    QString result;
    result.reserve(trimmed.size());
    bool inSpace = false;
    for (const QChar ch : trimmed) {
        char16_t c = ch.unicode();
        if (isDroppedMark(c))
            continue;
        if (ch.isSpace()) {
            if (!inSpace)
                result.append(u' ');
            inSpace = true;
            continue;
        }
        inSpace = false;
        switch (c) {
        case 0x0623:  // أ
        case 0x0625:  // إ
        case 0x0622:  // آ
            c = 0x0627;
            break;
        case 0x0649:  // ى
            c = 0x064A;
            break;
        case 0x0629:  // ة
            c = 0x0647;
            break;
        default:
            break;
        }
        result.append(QChar(c));
    }
    return result;
}

} // namespace norvale
