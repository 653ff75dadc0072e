#pragma once

#include "core/providers/provider_container.h"
#include "features/settings/domain/exchange_rate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class CurrentShopSource;
class ExchangeRateRepository;

// The current shop's exchange rate for pricing, checkout and intake: loading, then the rate (none
// without a shop), or the error of the read.
class ExchangeRateController : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Status { loading, data, error };
        Status status = Status::loading;
        std::optional<ExchangeRate> rate;
        QString error;
    };

    ExchangeRateController(std::shared_ptr<ExchangeRateRepository> repository, CurrentShopSource *shop,
                           QObject *parent = nullptr);
    ~ExchangeRateController() override;

    const State &state() const { return m_state; }
    // The loaded rate; none while loading, after an error and without a shop.
    std::optional<ExchangeRate> currentRate() const;
    // The rate the shop itself stored; none also when the repository answered its fallback.
    std::optional<ExchangeRate> storedRate() const;

    // Reads the current shop's rate again; runs by itself when the shop changes.
    void reload();

Q_SIGNALS:
    void stateChanged();

private:
    void setState(State state);

    std::shared_ptr<ExchangeRateRepository> m_repository;
    QPointer<CurrentShopSource> m_shop;
    std::optional<QString> m_shopId;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
    State m_state;
};

extern const Provider<ExchangeRateController> exchangeRateControllerProvider;

} // namespace norvale
