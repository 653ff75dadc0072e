#pragma once

#include <QString>

class QDialog;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace norvale::dashboard_widgets {

// A label that shows its text as typed: reasons, names and notes come from people and from the
// cloud, and must never be read as markup.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);

// Gives a drawer dialog its right-to-left modal frame: the rounded card with the bold title.
// Answers the card's column for the dialog's content.
QVBoxLayout *dialogCard(QDialog *dialog, const QString &objectName, const QString &title, int spacing);

} // namespace norvale::dashboard_widgets
