#pragma once

#include "core/providers/provider_container.h"
#include "features/settings/domain/exchange_rate.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class CurrentShopSource;
class ExchangeRateRepository;

// The current shop's exchange rate for pricing, checkout and intake: loading, then the rate (none
// without a shop), or the error of the read. The rate is changed only through updateExchangeRate.
// Only a loaded shop's id is used: a signed-in account's own id is not a shop id for an employee.
class ExchangeRateController : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoShop = QStringLiteral("المستخدم غير مسجل الدخول أو معرّف المتجر غير متاح.");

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

    // Reads the current shop's rate again, through loading; runs by itself when the shop changes.
    void build();
    void reload() { build(); }
    // Saves `rate` as the shop's rate now (loading, then data with the new record). A failure
    // is the error state and reaches the caller; without a loaded shop kNoShop is thrown and the
    // state is left alone.
    QCoro::Task<void> updateExchangeRate(double rate);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(State state);
    // The loaded shop's rate read again into the data state, without passing through loading;
    // a failure leaves the state as it was.
    void _silentRefresh();
    std::optional<QString> _getShopId() const;

    std::shared_ptr<ExchangeRateRepository> m_repository;
    QPointer<CurrentShopSource> m_shop;
    std::optional<QString> m_shopId;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
    State m_state;
};

extern const Provider<ExchangeRateController> exchangeRateControllerProvider;

} // namespace norvale
