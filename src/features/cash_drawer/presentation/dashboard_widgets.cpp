/*
 * Builds the shared shell of a drawer dialog: a modal, right-to-left window around one card, whose
 * column already holds the title, so a caller only appends its own widgets.
 */
#include "features/cash_drawer/presentation/dashboard_widgets.h"

#include "shared/widgets/plain_text_label.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale::dashboard_widgets {

QVBoxLayout *dialogCard(QDialog *dialog, const QString &objectName, const QString &title, int spacing)
{
    dialog->setObjectName(objectName);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(380);
    dialog->setMaximumWidth(520);
    auto *outer = new QVBoxLayout(dialog);
    // Without outer margins the card fills the dialog to its edges; the padding lies on the card's
    // own column instead.
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new QFrame(dialog);
    outer->addWidget(card);
    // Installed on the card, so a caller can get the card back through the column's
    // parentWidget().
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 14);
    column->setSpacing(spacing);
    QLabel *heading = plainTextLabel(title, card);
    heading->setProperty("kitRole", u"dialogTitle"_s);
    heading->setStyleSheet(u"font-size: 17px; font-weight: 800;"_s);
    column->addWidget(heading);
    return column;
}

} // namespace norvale::dashboard_widgets
