#pragma once

#include <QString>

class QDialog;
class QVBoxLayout;
class QWidget;

namespace norvale::dashboard_widgets {

// Gives a drawer dialog its right-to-left modal frame: the rounded card with the bold title.
// Answers the card's column for the dialog's content.
QVBoxLayout *dialogCard(QDialog *dialog, const QString &objectName, const QString &title, int spacing);

} // namespace norvale::dashboard_widgets
