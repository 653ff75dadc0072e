#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace norvale {

// Saves bytes to a file. Never fails to its caller: every failure, and a cancelled dialog,
// answers false.
class FileExportService {
public:
    virtual ~FileExportService() = default;
    // Lets the person choose where, with `fileName` proposed; an existing file there is replaced.
    virtual bool exportBytesWithSaveDialog(const QByteArray &bytes, const QString &dialogTitle,
                                           const QString &fileName) = 0;
    // Straight into the documents folder under `fileName` (made safe first), replacing a file.
    virtual bool exportBytes(const QByteArray &bytes, const QString &fileName) = 0;
    // Straight into the user's Downloads folder under `fileName` (made safe first), replacing a
    // file of that name. A saver that has no Downloads folder answers false.
    virtual bool exportBytesToDownloads(const QByteArray &bytes, const QString &fileName)
    {
        (void)bytes;
        (void)fileName;
        return false;
    }
};

// The desktop implementation, with the system's save dialog.
std::unique_ptr<FileExportService> createFileExportService();
// One process-wide instance, made on first use.
FileExportService &fileExportService();

} // namespace norvale
