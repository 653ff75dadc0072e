#pragma once

#include "shared/services/file_export_service.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace norvale::test {

// Keeps what would have been saved, and whether the person chose a place.
class CapturingFileExport final : public FileExportService {
public:
    bool exportBytesWithSaveDialog(const QByteArray &bytes, const QString &, const QString &fileName) override
    {
        saved = bytes;
        name = fileName;
        ++calls;
        // The save dialog runs its own event loop: whatever the user presses meanwhile runs here.
        if (whileAsking)
            whileAsking();
        return accept;
    }
    bool exportBytes(const QByteArray &bytes, const QString &fileName) override
    {
        return exportBytesWithSaveDialog(bytes, {}, fileName);
    }
    bool exportBytesToDownloads(const QByteArray &bytes, const QString &fileName) override
    {
        ++downloads;
        return exportBytesWithSaveDialog(bytes, {}, fileName);
    }
    QByteArray saved;
    QString name;
    int calls = 0;
    int downloads = 0;
    bool accept = true;
    std::function<void()> whileAsking;
};

} // namespace norvale::test
