/*
 * Implements the export interface over the local file system, with the dialog passed in so that a
 * test can answer for the person. The two folders are settled at construction, and the exports
 * only read them.
 */
#pragma once

#include "shared/services/file_export_service.h"
#include "shared/services/save_file_dialog.h"

#include <memory>

namespace norvale {

class IOFileExportService final : public FileExportService {
public:
    // `documentsFolder` empty: the user's documents folder; `downloadsFolder` empty: the user's
    // Downloads folder.
    explicit IOFileExportService(std::unique_ptr<SaveFileDialog> dialog, QString documentsFolder = {},
                                 QString downloadsFolder = {});

    bool exportBytesWithSaveDialog(const QByteArray &bytes, const QString &dialogTitle,
                                   const QString &fileName) override;
    bool exportBytes(const QByteArray &bytes, const QString &fileName) override;
    bool exportBytesToDownloads(const QByteArray &bytes, const QString &fileName) override;

private:
    static bool _writeFile(const QString &path, const QByteArray &bytes);
    // Creates the folder when it is missing, then hands over to _writeFile.
    static bool _writeInto(const QString &folder, const QByteArray &bytes, const QString &fileName);

    // May be null, in which case the dialog export answers false.
    std::unique_ptr<SaveFileDialog> m_dialog;
    QString m_documentsFolder;
    QString m_downloadsFolder;
};

} // namespace norvale
