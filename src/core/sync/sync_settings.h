#pragma once

#include "core/providers/provider_container.h"
#include "core/sync/sync_service.h"

#include <QString>

class QSettings;

namespace norvale {

// The sync engine's settings in the application's settings file.
struct SyncSettings {
    // The host whose look-up tells the engine that the network reaches the cloud.
    static constexpr const char16_t *kReachabilityHostKey = u"sync/reachabilityHost";

    // The host defaults to the one the configured cloud's clients reach.
    static SyncService::Options fromSettings(const QSettings &settings, const QString &cloudHost);
};

// The options the assembled engine is built with; the composition root puts the settings' ones
// here.
extern const Provider<SyncService::Options> syncOptionsProvider;

} // namespace norvale
