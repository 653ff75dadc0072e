/*
 * Normalizes the typed digits first and then asks one shared price validator, so the error under a
 * field and the amount read from it rest on the same verdict.
 */
#include "features/cash_drawer/presentation/counted_cash.h"

#include "shared/utils/arabic_digit_input_formatter.h"
#include "shared/utils/input_validation_service.h"

namespace norvale {

std::optional<QString> countedCashError(const QString &text)
{
    const ValidationResult result = InputValidationService::validatePrice(ArabicDigitInputFormatter::normalize(text));
    if (result.isValid)
        return std::nullopt;
    return result.errorMessage;
}

std::optional<double> readCountedCash(const QString &text)
{
    const ValidationResult result = InputValidationService::validatePrice(ArabicDigitInputFormatter::normalize(text));
    if (!result.isValid)
        return std::nullopt;
    return result.value.toDouble();
}

} // namespace norvale
