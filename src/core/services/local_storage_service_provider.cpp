#include "core/services/local_storage_service_provider.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace norvale {

const Provider<LocalStorageService> localStorageServiceProvider{
    "localStorageServiceProvider", [](ProviderContainer &) {
        // The key file is only the fallback for machines without a secret service; it is kept out
        // of the store's own folder.
        const QString keyFile = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                                    .filePath(u"secure_keys.json"_s);
        LocalStorageService::Options options{LocalStorageService::defaultDirectory(),
                                             std::make_shared<SystemKeyStore>(u"norvale"_s, keyFile),
                                             &Clock::system()};
        return std::make_shared<LocalStorageService>(std::move(options));
    }};

} // namespace norvale
