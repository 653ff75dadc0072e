/*
 * Answers a shop's dollar rate from local storage first and uses the cloud as the second source. A
 * read returns the local record at once and starts refreshInBackground, whose result is seen by a
 * later read; when no local record is usable, the read itself asks the cloud and ends at a flagged
 * default. A save writes locally and queues the update through localFirstUpdate. The detached
 * refresh can outlive the repository, so both share the m_alive flag, which the destructor clears.
 */
#include "features/settings/data/exchange_rate_repository.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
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

ExchangeRateRepository::~ExchangeRateRepository()
{
    *m_alive = false;
}

CloudPath ExchangeRateRepository::_getExchangeRateDocRef(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection, ExchangeRate::id});
}

QCoro::Task<void> ExchangeRateRepository::refreshInBackground(const ExchangeRateRepository *self,
                                                              std::shared_ptr<bool> alive, QString shopId)
{
    try {
        // The flag is tested after the await, because self may be gone by the time the answer
        // comes; `alive` is this coroutine's own copy and stays readable.
        if (!co_await self->isOnlineQuick() || !*alive)
            co_return;
        const DocumentSnapshot doc = co_await withDeadline<DocumentSnapshot>(
            self->clock(), kCloudReadLimit, self->database().get(self->_getExchangeRateDocRef(shopId)),
            u"exchange rate refresh"_s);
        if (!*alive || !doc.data())
            co_return;
        const std::optional<ExchangeRate> cloud = ExchangeRate::fromFirestore(*doc.data(), self->clock().now());
        if (!cloud || cloud->isFallback)
            co_return;
        // Read again now that the cloud answered: a rate saved here meanwhile is compared, not
        // overwritten by the older cloud copy.
        const std::optional<QVariantMap> local = self->localStorage().getExchangeRate(shopId);
        const std::optional<Timestamp> localTime =
            local ? ExchangeRate::readTime(local->value(u"lastUpdated"_s)) : std::nullopt;
        // Equal times keep the local copy: local 10:00 against cloud 10:00 stops here, cloud 10:01
        // goes on. With no local record or no readable time there is nothing to compare, and the
        // cloud rate is stored.
        if (localTime && !(cloud->lastUpdated > *localTime))
            co_return;
        self->localStorage().saveExchangeRate(shopId, cloud->toFirestore());
        qCInfo(lcExchangeRate) << "the local rate of" << shopId << "refreshed from the cloud:" << cloud->usdToIqdRate;
    } catch (const std::exception &e) {
        // Nobody awaits this task, so a failure ends in the log and the local rate stays in use.
        // The message uses the shop id and not self, which may be gone.
        qCInfo(lcExchangeRate) << "background refresh of the rate of" << shopId << "failed:" << e.what();
    }
}

QCoro::Task<void> ExchangeRateRepository::saveExchangeRate(QString shopId, ExchangeRate rate) const
{
    if (!CloudPath::isValidSegment(shopId))
        throw AppError(u"An exchange rate needs a valid shop id."_s);
    const QVariantMap stored = rate.toFirestore();
    localFirstUpdate(kCollection, stored, ExchangeRate::id,
                     [this, &shopId, &stored] { localStorage().saveExchangeRate(shopId, stored); }, shopId);
    // The body awaits nothing; this line makes it a coroutine, so errors thrown above reach the
    // caller through the task.
    co_return;
}

QCoro::Task<ExchangeRate> ExchangeRateRepository::getExchangeRate(QString shopId) const
{
    const Timestamp now = clock().now();
    try {
        if (const std::optional<QVariantMap> local = localStorage().getExchangeRate(shopId)) {
            // A record that can't be used, such as one with a rate of 0, is treated like a missing
            // one and leads on to the cloud.
            if (std::optional<ExchangeRate> rate = ExchangeRate::fromMap(*local, now)) {
                if (CloudPath::isValidSegment(shopId))
                    startDetached(refreshInBackground(this, m_alive, shopId), u"exchange rate refresh"_s);
                co_return *rate;
            }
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
                std::optional<ExchangeRate> rate = ExchangeRate::fromFirestore(*doc.data(), now);
                if (rate && !rate->isFallback) {
                    try {
                        // Failing to keep the rate does not cost the caller the answer: the inner
                        // catch logs it and the cloud rate is still returned.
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
    // Another writer may have stored one while the cloud was asked.
    try {
        if (const std::optional<QVariantMap> local = localStorage().getExchangeRate(shopId)) {
            if (std::optional<ExchangeRate> rate = ExchangeRate::fromMap(*local, now))
                co_return *rate;
        }
    } catch (const std::exception &e) {
        qCWarning(lcExchangeRate) << "local rate not read:" << e.what();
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
