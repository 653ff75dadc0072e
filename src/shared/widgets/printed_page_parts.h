#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace norvale {

// What every printed page of the shop draws the same way (the client's statement and
// the sale's receipt): plain numbers, the status chip with its dot and the footer's contact
// pills, all set in the Cairo face.
class PrintedPageParts {
public:
    // The number rounded half away from zero to a whole one, with "," between groups of three
    // digits and Western digits: 1234567.5 -> "1,234,568".
    static QString _num(double value);
    // The text held left to right inside a right-to-left line (numbers, dates, links).
    static QString leftToRight(const QString &text);
    // A plain-text label in the Cairo face with the given style sheet rules.
    static QLabel *label(const QString &text, const QString &style, QWidget *parent,
                         const QString &name = QString());
    // A rounded chip led by a dot; its "status" property holds the text.
    static QLabel *_statusChip(const QString &text, const QString &foreground, const QString &background,
                               QWidget *parent);
    // A light contact pill, bold unless told otherwise.
    static QLabel *_footerPill(const QString &text, bool bold, QWidget *parent);
};

} // namespace norvale
