#pragma once

#include "shared/utils/validation_result.h"

#include <QString>
#include <QStringView>

namespace norvale {

// Checks of the common input kinds. Every check trims the text first; the first failing
// condition gives the error; none throws.
class InputValidationService {
public:
    // A number from 0 to 999,999,999 with at most two decimals (12.50 is 12.5 and passes).
    // Text that reads as not-a-number is refused like any other non-number.
    static ValidationResult validatePrice(QStringView text);
    // A whole number from 0 to 999,999.
    static ValidationResult validateQuantity(QStringView text);
    static ValidationResult validateProductName(QStringView text);
    static ValidationResult validateShopName(QStringView text);
    // Optional: the empty text is valid. The value is the address in lower case.
    static ValidationResult validateEmail(QStringView text);
    // Optional: the empty text is valid. An Iraqi mobile number gives its canonical form; any
    // other number needs 7 to 15 ASCII digits and gives those digits.
    static ValidationResult validatePhoneNumber(QStringView text);
    static ValidationResult validateText(QStringView text, QStringView fieldName);

private:
    static bool _hasForbiddenCharacter(QStringView text);
    static int _decimalPlaces(double value);
};

} // namespace norvale
