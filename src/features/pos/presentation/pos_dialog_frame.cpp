/*
 * Prepares a dialog as a modal, right-to-left window with an empty card and column for the caller
 * to fill. The widgets belong to the dialog through Qt's parent links, so the returned struct
 * holds borrowed pointers only.
 */
#include "features/pos/presentation/pos_dialog_frame.h"

#include <QDialog>
#include <QFrame>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

PosDialogFrame buildPosDialogFrame(QDialog *dialog, const QString &objectName, const QString &title)
{
    dialog->setObjectName(objectName);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    PosDialogFrame frame;
    frame.outer = new QVBoxLayout(dialog);
    frame.outer->setContentsMargins(0, 0, 0, 0);
    frame.card = new QFrame(dialog);
    frame.column = new QVBoxLayout(frame.card);
    frame.column->setContentsMargins(22, 20, 22, 14);
    frame.column->setSpacing(12);
    return frame;
}

} // namespace norvale
