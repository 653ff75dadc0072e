#pragma once

#include <QValidator>

namespace norvale {

// Keeps of what is typed only its start that reads as an amount with at most two decimals (the
// pattern "^\d+\.?\d{0,2}"): the key that would break the pattern is dropped, so 12.345 stays
// 12.34 and a letter typed first leaves the field empty.
class AmountPrefixFilter final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

} // namespace norvale
