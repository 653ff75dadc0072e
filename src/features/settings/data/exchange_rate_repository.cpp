#include "features/settings/data/exchange_rate_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/config/cloud_providers.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExchangeRate, "norvale.settings.exchange_rate")

namespace norvale {

CloudPath ExchangeRateRepository::documentPath(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, u"config"_s, u"exchangeRate"_s});
}

QCoro::Task<ExchangeRate> ExchangeRateRepository::getExchangeRate(QString shopId) const
{
    const Timestamp now = clock().now();
    try {
        if (const std::optional<QVariantMap> local = localStorage().getExchangeRate(shopId)) {
            if (std::optional<ExchangeRate> rate = ExchangeRate::fromMap(*local, now))
                co_return *rate;
            qCWarning(lcExchangeRate) << "the local rate of" << shopId << "is unreadable; asking the cloud";
        }
    } catch (const std::exception &e) {
        qCWarning(lcExchangeRate) << "local rate not read:" << e.what();
    }
    if (!CloudPath::isValidSegment(shopId))
        co_return ExchangeRate::fallback(now);
    try {
        if (co_await isOnlineQuick()) {
            const DocumentSnapshot doc =
                co_await withDeadline<DocumentSnapshot>(clock(), kCloudReadLimit, database().get(documentPath(shopId)),
                                                        u"exchange rate read"_s);
            if (doc.data()) {
                if (std::optional<ExchangeRate> rate = ExchangeRate::fromMap(*doc.data(), now)) {
                    try {
                        localStorage().saveExchangeRate(shopId, rate->toMap());
                    } catch (const std::exception &e) {
                        qCWarning(lcExchangeRate) << "cloud rate not kept locally:" << e.what();
                    }
                    co_return *rate;
                }
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcExchangeRate) << "cloud rate not read:" << e.what();
    }
    qCInfo(lcExchangeRate) << "no rate stored for" << shopId << "; using" << ExchangeRate::kFallbackRate;
    co_return ExchangeRate::fallback(now);
}

const Provider<ExchangeRateRepository> exchangeRateRepositoryProvider{
    "exchangeRateRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<ExchangeRateRepository>(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                                        *c.read(syncServiceProvider), c.read(firebaseAuthProvider).get());
    }};

} // namespace norvale
