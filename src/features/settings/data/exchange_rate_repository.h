#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/settings/domain/exchange_rate.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace norvale {

// The shop's exchange rate, offline first. The settings screens that set the rate build on this.
class ExchangeRateRepository : public OfflineBaseRepository {
public:
    static constexpr std::chrono::milliseconds kCloudReadLimit{10000};

    using OfflineBaseRepository::OfflineBaseRepository;
    ~ExchangeRateRepository() override = default;

    // The local copy; without one the cloud's copy when online (kept locally for the next read);
    // otherwise, and when the cloud can't be read, the fallback rate of 1500 at the current time,
    // marked `isFallback`. Never fails.
    virtual QCoro::Task<ExchangeRate> getExchangeRate(QString shopId) const;

    CloudPath documentPath(const QString &shopId) const;
};

extern const Provider<ExchangeRateRepository> exchangeRateRepositoryProvider;

} // namespace norvale
