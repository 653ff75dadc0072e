/*
 * Builds a saver of its own through createFileExportService, separate from the instance that
 * fileExportService shares.
 */
#include "shared/services/file_export_service_provider.h"

namespace norvale {

const Provider<FileExportService> fileExportServiceProvider{
    "fileExportServiceProvider", [](ProviderContainer &) -> std::shared_ptr<FileExportService> {
        return createFileExportService();
    }};

} // namespace norvale
