#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QWidget;

namespace norvale {

// The dollar rate a variant dialog converts with, read once when it opens, and whether it is the
// shop's own stored rate (otherwise it is the fallback, and says so).
struct ExchangeRateReading {
    double rate = 1500;
    bool isShopRate = false;
};

namespace variant_entry {

// "سعر الصرف: 1$ = {rate} د.ع", with the not-the-shop's-rate mark at the fallback.
QString rateLine(const ExchangeRateReading &reading);
// A decimal number of the text, spaces around it ignored; absent when empty or unreadable.
std::optional<double> readReal(const QString &text);
// The same, for a whole number.
std::optional<std::int64_t> readWhole(const QString &text);
// A labelled line edit with a suffix at its end; `allowed` is the character class it keeps after
// Arabic-Indic and Persian digits become Western ones. The box holding it goes into `parent`.
QLineEdit *numberField(QWidget *parent, const QString &label, const QString &suffix, const QString &hint,
                       const QString &allowed, QLabel **suffixLabel = nullptr, QWidget **box = nullptr);
// A small round swatch of the colour, for drop-downs and chips.
QIcon swatch(const QColor &color, int size = 14);

} // namespace variant_entry

} // namespace norvale
