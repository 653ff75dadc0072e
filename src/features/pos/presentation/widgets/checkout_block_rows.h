#pragma once

#include <QString>

class QBoxLayout;
class QLayout;
class QWidget;

namespace norvale::checkout_rows {

// One "label ... amount" row at the end of `into`, both texts in `style` (a style sheet for the
// two labels); the amount is already formatted.
void add(QBoxLayout *into, QWidget *owner, const QString &label, const QString &amount, const QString &style);
// A thin rule between rows.
void addDivider(QBoxLayout *into, QWidget *owner);
// Removes and deletes every item of the layout, nested layouts and their widgets included.
void clear(QLayout *layout);

} // namespace norvale::checkout_rows
