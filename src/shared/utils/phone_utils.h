#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace norvale {

// Iraqi mobile numbers in their one comparable form: ten ASCII digits starting with 7, without the
// country code and without the leading 0 (7701234567). It is the key that links buyers, orders,
// clients and suppliers.
class PhoneUtils {
public:
    // "+964 770 123 4567", "00964 7701234567", "07701234567", Arabic-Indic digits, invisible
    // marks: all give "7701234567". A text with no such form gives nothing.
    static std::optional<QString> canonical(const std::optional<QString> &phone);
    // The canonical number, else the trimmed text, else nothing.
    static std::optional<QString> canonicalOrTrimmed(const std::optional<QString> &phone);
    // "7701234567" -> "0770 123 4567"; any other text is returned unchanged.
    static QString display(const QString &canonicalNumber);
    // "+964" + the canonical number, for chat links.
    static QString forWhatsApp(QStringView canonicalNumber);
};

} // namespace norvale
