#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/settings/domain/exchange_rate.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace norvale {

// The shop's exchange rate, offline first: the box "exchange_rates" under the bare shop id is
// the working copy, the cloud document shops/{shopId}/config/exchangeRate is written only
// through the sync queue.
class ExchangeRateRepository : public OfflineBaseRepository {
public:
    static constexpr std::chrono::milliseconds kCloudReadLimit{10000};
    static inline const QString kCollection = QStringLiteral("config");

    using OfflineBaseRepository::OfflineBaseRepository;
    ~ExchangeRateRepository() override;

    // The local copy at once, refreshed behind the answer from the cloud's copy when that one is
    // strictly newer (or the local time can't be read): the next read answers it. Without a local
    // copy the cloud's when online (kept locally); otherwise, and when the cloud can't be read,
    // the fallback rate of 1500 at the current time, marked `isFallback` and never stored. Never
    // fails.
    virtual QCoro::Task<ExchangeRate> getExchangeRate(QString shopId) const;
    // The box entry and one queued update of config/exchangeRate in one write group: a failed
    // local write queues nothing, a failed queue leaves the box as it was. Failures reach the
    // caller unchanged.
    virtual QCoro::Task<void> saveExchangeRate(QString shopId, ExchangeRate rate) const;

    CloudPath _getExchangeRateDocRef(const QString &shopId) const;
    CloudPath documentPath(const QString &shopId) const { return _getExchangeRateDocRef(shopId); }

private:
    static QCoro::Task<void> refreshInBackground(const ExchangeRateRepository *self, std::shared_ptr<bool> alive,
                                                 QString shopId);
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<ExchangeRateRepository> exchangeRateRepositoryProvider;

} // namespace norvale
