#pragma once

#include "core/sync/sync_service.h"
#include "shared/widgets/app_toast.h"

#include <QString>

namespace norvale {

// What the owner is told after pressing "sync now": what the pass really did. A pass that could
// not run (signed out, offline, another pass running) or had nothing to send never reads as a
// finished sync.
struct SyncPassMessage {
    QString text;
    ToastKind kind = ToastKind::info;

    static SyncPassMessage fromReport(const SyncPassReport &report);
};

} // namespace norvale
