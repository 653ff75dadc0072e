/*
 * Shows the system's save dialog and waits until it closes, turning the empty path of a cancel
 * into nullopt.
 */
#include "shared/services/qt_save_file_dialog.h"

#include <QFileDialog>

namespace norvale {

std::optional<QString> QtSaveFileDialog::askSavePath(const QString &title, const QString &proposedPath)
{
    const QString path = QFileDialog::getSaveFileName(m_parent, title, proposedPath);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace norvale
