#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringView>

#include <optional>

namespace norvale {

// EAN-13 product codes: 13 digits, the last the check digit of the first 12.
class BarcodeUtils {
public:
    // "2" (GS1's in-store range), up to the first 3 digits of the prefix, random digits to 12,
    // then the check digit. Does not check that the code is unused; callers draw again when it is
    // taken. Codes already stored keep whatever form they have.
    static QString generateEAN13(QStringView prefix);
    static QString generateEAN13(QStringView prefix, QRandomGenerator &random);
    // Non-digits are ignored: "400-6381-333931" is valid.
    static bool isValidEAN13(QStringView code);
    // A code as it is stored and looked up: its Arabic-Indic and Persian digits Latin.
    // A label can only print Latin digits and a scanner only types them, so a code kept in
    // Arabic-Indic digits would print and then never scan.
    static QString normalize(QStringView code);
    static std::optional<QString> normalize(const std::optional<QString> &code);

private:
    static int _computeEAN13CheckDigit(QStringView first12);
};

} // namespace norvale
