#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace norvale {

// A label for text that may come from a user or the cloud (descriptions, notes, category names):
// always shown as plain text, never read as markup, and aligned to the reading start even when
// the text holds only digits or Latin letters ("300000 IQD").
QLabel *plainTextLabel(const QString &text, const QString &styleSheet, QWidget *parent);
// The same with the style the parent gives.
QLabel *plainTextLabel(const QString &text, QWidget *parent = nullptr);

} // namespace norvale
