/*
 * Builds the sync engine's options, taking only the reachability host from settings.
 */
#include "core/sync/sync_settings.h"

#include <QSettings>

namespace norvale {

SyncService::Options SyncSettings::fromSettings(const QSettings &settings, const QString &cloudHost)
{
    SyncService::Options options;
    // Trimmed, so an entry of only spaces falls back to cloudHost like a missing one.
    const QString configured = settings.value(QString::fromUtf16(kReachabilityHostKey)).toString().trimmed();
    options.reachabilityHost = configured.isEmpty() ? cloudHost : configured;
    return options;
}

// Unless overridden, the host stays the struct's default, localhost.
const Provider<SyncService::Options> syncOptionsProvider{
    "syncOptionsProvider", [](ProviderContainer &) { return std::make_shared<SyncService::Options>(); }};

} // namespace norvale
