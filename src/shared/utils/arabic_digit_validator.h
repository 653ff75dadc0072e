#pragma once

#include <QPointer>
#include <QValidator>

namespace norvale {

// ArabicDigitInputFormatter for a QLineEdit: as the user types, Arabic-Indic and Persian digits
// and the Arabic decimal separator turn into Western ones in the field itself. An inner validator,
// when given, then judges the normalised text (a price or quantity rule, for instance).
class ArabicDigitValidator : public QValidator {
    Q_OBJECT
public:
    explicit ArabicDigitValidator(QObject *parent = nullptr, const QValidator *inner = nullptr);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    QPointer<const QValidator> m_inner;
};

} // namespace norvale
