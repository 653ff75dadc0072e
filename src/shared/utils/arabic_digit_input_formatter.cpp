/*
 * Converts digits one unit at a time and builds a new editing value only when that changed the
 * text.
 */
#include "shared/utils/arabic_digit_input_formatter.h"

namespace norvale {

QString ArabicDigitInputFormatter::normalize(QStringView text)
{
    QString result = text.toString();
    for (QChar &ch : result) {
        const char16_t c = ch.unicode();
        // Each block holds its digits in order from zero, so the offset is the digit: 0x0665 -
        // 0x0660 = 5.
        if (c >= 0x0660 && c <= 0x0669)
            ch = QChar(u'0' + (c - 0x0660));
        else if (c >= 0x06F0 && c <= 0x06F9)
            ch = QChar(u'0' + (c - 0x06F0));
        else if (c == 0x066B)
            ch = QChar(u'.');
    }
    return result;
}

ArabicDigitInputFormatter::EditingValue
ArabicDigitInputFormatter::formatEditUpdate(const EditingValue & /*oldValue*/, const EditingValue &newValue) const
{
    QString normalized = normalize(newValue.text);
    // Returning the value as it came keeps its composing range, so text that needs no change
    // doesn't interrupt an input method.
    if (normalized == newValue.text)
        return newValue;
    return EditingValue{std::move(normalized), newValue.selection, TextRange{}};
}

} // namespace norvale
