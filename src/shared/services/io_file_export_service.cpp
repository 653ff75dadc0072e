/*
 * Saves bytes either where a dialog says or straight into a fixed folder, and reports failures as
 * false with a line in the log. Both routes end in _writeFile, which does the actual writing. A
 * caller's file name is sanitized before it is joined to a folder, on the dialog route only to
 * form the proposal.
 */
#include "shared/services/io_file_export_service.h"

#include "shared/services/qt_save_file_dialog.h"
#include "shared/utils/file_name_utils.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcFileExport, "norvale.file_export")

namespace norvale {

namespace {
const QString kDefaultName = u"Norvale_Export"_s;
}

IOFileExportService::IOFileExportService(std::unique_ptr<SaveFileDialog> dialog, QString documentsFolder,
                                         QString downloadsFolder)
    : m_dialog(std::move(dialog)), m_documentsFolder(std::move(documentsFolder)),
      m_downloadsFolder(std::move(downloadsFolder))
{
    // The system may have no such folder and answer with an empty string; _writeInto then refuses
    // to write.
    if (m_documentsFolder.isEmpty())
        m_documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (m_downloadsFolder.isEmpty())
        m_downloadsFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

bool IOFileExportService::exportBytesWithSaveDialog(const QByteArray &bytes, const QString &dialogTitle,
                                                    const QString &fileName)
{
    try {
        const QString proposed = QDir(m_documentsFolder).filePath(sanitizeFileName(fileName, kDefaultName));
        // A service built without a dialog behaves as if the person had cancelled.
        const std::optional<QString> path = m_dialog ? m_dialog->askSavePath(dialogTitle, proposed) : std::nullopt;
        if (!path) {
            qCInfo(lcFileExport) << "save cancelled";
            return false;
        }
        // The path is the person's own choice in the dialog, so it is used as chosen.
        return _writeFile(*path, bytes);
    } catch (const std::exception &error) {
        qCWarning(lcFileExport) << "save failed:" << error.what();
        return false;
    }
}

bool IOFileExportService::exportBytes(const QByteArray &bytes, const QString &fileName)
{
    return _writeInto(m_documentsFolder, bytes, fileName);
}

bool IOFileExportService::exportBytesToDownloads(const QByteArray &bytes, const QString &fileName)
{
    return _writeInto(m_downloadsFolder, bytes, fileName);
}

bool IOFileExportService::_writeInto(const QString &folder, const QByteArray &bytes, const QString &fileName)
{
    try {
        // The empty test has to come first, because QDir takes an empty path as the current
        // directory and the file would land there. mkpath also succeeds when the folder already
        // exists.
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            qCWarning(lcFileExport) << "export folder unavailable:" << folder;
            return false;
        }
        // The name comes from callers (shop names, record names): it must not leave the folder.
        return _writeFile(QDir(folder).filePath(sanitizeFileName(fileName, kDefaultName)), bytes);
    } catch (const std::exception &error) {
        qCWarning(lcFileExport) << "save failed:" << error.what();
        return false;
    }
}

bool IOFileExportService::_writeFile(const QString &path, const QByteArray &bytes)
{
    // Written beside the target and renamed over it: a failed write never leaves half a file
    // in place of an earlier good one.
    QSaveFile file(path);
    // The order matters: only commit puts the new file in place. After a short write commit is
    // skipped, and QSaveFile discards its temporary file when it is destroyed. Empty bytes count
    // as a success and leave an empty file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcFileExport) << "could not write" << path << file.errorString();
        return false;
    }
    return true;
}

std::unique_ptr<FileExportService> createFileExportService()
{
    return std::make_unique<IOFileExportService>(std::make_unique<QtSaveFileDialog>());
}

FileExportService &fileExportService()
{
    // The language makes this initialization happen once even when several threads arrive
    // together, and the reference handed out stays good until the program's static objects are
    // destroyed.
    static const std::unique_ptr<FileExportService> instance = createFileExportService();
    return *instance;
}

} // namespace norvale
