#pragma once

#include <QString>
#include <QStringView>

namespace norvale {

// Dinar texts of lists, cards and receipts.
class IraqiFormatter {
public:
    // Whole dinars with thousands separators: 1234567.4 -> "1,234,567 د.ع".
    static QString formatIqd(double value);
    // Short form for cards: "2 مليون د.ع", "1.5 مليون د.ع", "1.2 ألف د.ع", "999 د.ع". Negative
    // values are written whole and without separators.
    static QString formatIqdCompact(double value);
    // A price of 0 or less means the product has none: "بدون سعر".
    static QString formatProductPrice(double price);

private:
    static QString _addCommas(QStringView digits);
};

} // namespace norvale
