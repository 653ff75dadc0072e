/*
 * Follows the exchange rate controller and offers a usable dollar rate at every moment, with a
 * flag telling whether it is the shop's own. follow runs at construction and after each
 * stateChanged.
 */
#include "features/pos/application/pos_exchange_rate.h"

#include "features/settings/application/exchange_rate_controller.h"

#include <cmath>

namespace norvale {

PosExchangeRate::PosExchangeRate(std::shared_ptr<ExchangeRateController> controller, QObject *parent)
    : QObject(parent), m_controller(std::move(controller))
{
    if (m_controller)
        connect(m_controller.get(), &ExchangeRateController::stateChanged, this, &PosExchangeRate::follow);
    follow();
}

void PosExchangeRate::follow()
{
    double rate = kFallbackRate;
    bool shopRate = false;
    if (m_controller) {
        // A stored rate that is zero, negative, infinite or NaN is treated like none, which keeps
        // rate() above 0 for conversions.
        if (const std::optional<ExchangeRate> stored = m_controller->storedRate();
            stored && std::isfinite(stored->usdToIqdRate) && stored->usdToIqdRate > 0) {
            rate = stored->usdToIqdRate;
            shopRate = true;
        }
    }
    // The flag is compared too: a shop that stores exactly 1500 leaves the number unchanged but
    // turns the mark off, and listeners must hear of it.
    if (rate == m_rate && shopRate == m_shopRate)
        return;
    m_rate = rate;
    m_shopRate = shopRate;
    Q_EMIT changed();
}

const Provider<PosExchangeRate> posExchangeRateProvider{
    "posExchangeRateProvider",
    [](ProviderContainer &c) { return std::make_shared<PosExchangeRate>(c.read(exchangeRateControllerProvider)); }};

} // namespace norvale
