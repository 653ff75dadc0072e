#pragma once

#include <QColor>
#include <QFont>

namespace norvale {

// One text style of a theme: size in logical pixels, weight (100..900), colour, letter spacing.
struct TextStyle {
    double fontSize = 14;
    int weight = 400;
    QColor color;
    double letterSpacing = 0;
    // Digits of amounts line up in columns. Qt 6.4 cannot switch the OpenType "tnum" feature, so
    // this only records the wish; the interface font's Latin digits are tabular by default (its
    // Arabic-Indic digits are not).
    bool tabularFigures = false;

    // The base font (the interface family) at this size and weight. Letter spacing is not applied:
    // spacing glyphs apart breaks the joins of Arabic script.
    QFont font(const QFont &base) const;
    // The style with every size times `factor`.
    TextStyle scaled(double factor) const;

    friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

// Qt's weight for a numeric CSS weight.
QFont::Weight qtWeight(int cssWeight);

} // namespace norvale
