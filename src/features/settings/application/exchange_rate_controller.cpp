/*
 * Keeps the exchange rate of the current shop as one observable state and guards it against late
 * answers. Reads and saves are coroutines that may finish after the shop has changed or the
 * controller is gone. Each therefore takes a new number from the shared counter m_generation when
 * it starts, and may touch the state only if that number is still the latest. State changes go
 * through setState, which stores the new value and then emits stateChanged.
 */
#include "features/settings/application/exchange_rate_controller.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/features/current_shop_source_provider.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExchangeRateController, "norvale.settings.exchange_rate_controller")

namespace norvale {

namespace {

// Everything is taken by value because the coroutine can outlive its caller: the copies keep the
// repository and the counter alive across the co_await. `deliver` may hold a bare controller
// pointer, so it runs only after the checks at the end. If a first read holds 1 and a shop change
// raises the counter to 2, the first answer is dropped.
QCoro::Task<void> loadInto(QPointer<ExchangeRateController> controller, std::shared_ptr<ExchangeRateRepository> repository,
                           QString shopId, std::shared_ptr<int> generation, int mine,
                           std::function<void(ExchangeRateController::State)> deliver)
{
    ExchangeRateController::State state;
    try {
        state.rate = co_await repository->getExchangeRate(shopId);
        state.status = ExchangeRateController::State::Status::data;
    } catch (const std::exception &e) {
        qCWarning(lcExchangeRateController) << "rate not loaded:" << e.what();
        state.status = ExchangeRateController::State::Status::error;
        state.error = QString::fromUtf8(e.what());
    }
    // A read begun for an earlier shop never replaces the current shop's rate.
    if (controller && *generation == mine)
        deliver(std::move(state));
}

} // namespace

ExchangeRateController::ExchangeRateController(std::shared_ptr<ExchangeRateRepository> repository,
                                               CurrentShopSource *shop, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_shop(shop)
{
    if (m_shop) {
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, [this] {
            // While a load is running or after an error, a repeated publication of the same shop
            // starts nothing; a changed id always goes through build().
            if (_getShopId() != m_shopId)
                build();
            else if (m_shopId && m_state.status == State::Status::data)
                // The shop published again (another till's change came in, say): its rate may
                // have changed with it.
                _silentRefresh();
        });
    }
    build();
}

ExchangeRateController::~ExchangeRateController()
{
    // The QPointer is cleared only later, in the QObject destructor. Raising the counter makes
    // pending reads and saves stale from this point on.
    ++*m_generation;
}

std::optional<ExchangeRate> ExchangeRateController::currentRate() const
{
    return m_state.status == State::Status::data ? m_state.rate : std::nullopt;
}

std::optional<ExchangeRate> ExchangeRateController::storedRate() const
{
    std::optional<ExchangeRate> rate = currentRate();
    if (rate && rate->isFallback)
        return std::nullopt;
    return rate;
}

std::optional<QString> ExchangeRateController::_getShopId() const
{
    return currentShopId(m_shop);
}

void ExchangeRateController::build()
{
    // Raised even when there turns out to be no shop, so a read for the previous shop can't fill
    // the emptied state.
    const int mine = ++*m_generation;
    m_shopId = _getShopId();
    if (!m_shopId) {
        setState(State{State::Status::data, std::nullopt, {}});
        return;
    }
    setState(State{State::Status::loading, std::nullopt, {}});
    startDetached(loadInto(this, m_repository, *m_shopId, m_generation, mine,
                           [this](State state) { setState(std::move(state)); }),
                  u"exchange rate load"_s);
}

void ExchangeRateController::_silentRefresh()
{
    const std::optional<QString> shopId = _getShopId();
    if (!shopId)
        return;
    const int mine = ++*m_generation;
    startDetached(loadInto(this, m_repository, *shopId, m_generation, mine,
                           [this](State state) {
                               // A failed refresh is dropped here, which leaves the rate already
                               // shown in place.
                               if (state.status == State::Status::data)
                                   setState(std::move(state));
                           }),
                  u"exchange rate refresh"_s);
}

QCoro::Task<void> ExchangeRateController::updateExchangeRate(double rate)
{
    const std::optional<QString> shopId = _getShopId();
    if (!shopId)
        throw AppError(kNoShop);
    QPointer<ExchangeRateController> self(this);
    // A read still running for the old rate must not land over the new one.
    const int mine = ++*m_generation;
    // Recorded now, so a later publication of this same shop isn't taken for a change of shop.
    m_shopId = shopId;
    setState(State{State::Status::loading, std::nullopt, {}});
    // Local copies, since the controller may be destroyed while the save is suspended; after the
    // co_await its members are reached only through `self`.
    const std::shared_ptr<ExchangeRateRepository> repository = m_repository;
    const std::shared_ptr<int> generation = m_generation;
    ExchangeRate record{rate, repository->clock().now()};
    try {
        co_await repository->saveExchangeRate(*shopId, record);
    } catch (const std::exception &e) {
        qCWarning(lcExchangeRateController) << "rate not saved:" << e.what();
        if (self && *generation == mine)
            self->setState(State{State::Status::error, std::nullopt, QString::fromUtf8(e.what())});
        // Rethrown even when the state was left alone because the controller is gone or a newer
        // operation has taken over: the caller still learns that the save failed.
        throw;
    }
    if (self && *generation == mine)
        self->setState(State{State::Status::data, record, {}});
}

void ExchangeRateController::setState(State state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

const Provider<ExchangeRateController> exchangeRateControllerProvider{
    "exchangeRateControllerProvider", [](ProviderContainer &c) {
        return std::make_shared<ExchangeRateController>(c.read(exchangeRateRepositoryProvider),
                                                        c.read(currentShopSourceProvider).get());
    }};

} // namespace norvale
