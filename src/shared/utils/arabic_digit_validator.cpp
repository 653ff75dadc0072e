#include "shared/utils/arabic_digit_validator.h"

#include "shared/utils/arabic_digit_input_formatter.h"

namespace norvale {

ArabicDigitValidator::ArabicDigitValidator(QObject *parent, const QValidator *inner)
    : QValidator(parent), m_inner(inner)
{
}

QValidator::State ArabicDigitValidator::validate(QString &input, int &pos) const
{
    // One unit for one unit: the cursor position needs no adjustment.
    input = ArabicDigitInputFormatter::normalize(input);
    return m_inner ? m_inner->validate(input, pos) : Acceptable;
}

void ArabicDigitValidator::fixup(QString &input) const
{
    input = ArabicDigitInputFormatter::normalize(input);
    if (m_inner)
        m_inner->fixup(input);
}

} // namespace norvale
