#pragma once

#include "core/providers/provider_container.h"
#include "shared/services/file_export_service.h"

namespace norvale {

// The desktop file saver (the system's save dialog); tests put a fake in its place.
extern const Provider<FileExportService> fileExportServiceProvider;

} // namespace norvale
