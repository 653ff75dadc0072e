#pragma once

#include <QString>
#include <QStringView>

namespace norvale {

// Numeric fields accept Arabic-Indic (٠-٩) and Persian (۰-۹) digits and the Arabic decimal
// separator (٫) and store Western ones. The Arabic thousands separator and comma are left alone.
// Every replacement is one UTF-16 unit for one, so cursor positions stay valid.
class ArabicDigitInputFormatter {
public:
    struct TextRange {
        int start = -1;
        int end = -1;
        friend bool operator==(const TextRange &, const TextRange &) = default;
    };

    // The state of a text field: its text, the selection (a caret when start == end) and the
    // range an input method is still composing (-1, -1 when none).
    struct EditingValue {
        QString text;
        TextRange selection;
        TextRange composing;
        friend bool operator==(const EditingValue &, const EditingValue &) = default;
    };

    static QString normalize(QStringView text);

    // Called on every edit: the new value itself when its text needs no change, else the new
    // value with the normalised text, the same selection and no composing range.
    EditingValue formatEditUpdate(const EditingValue &oldValue, const EditingValue &newValue) const;
};

} // namespace norvale
