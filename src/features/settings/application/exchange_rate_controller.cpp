#include "features/settings/application/exchange_rate_controller.h"

#include "core/base/async.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/features/current_shop_source_provider.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExchangeRateController, "norvale.settings.exchange_rate_controller")

namespace norvale {

namespace {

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
            if (currentShopId(m_shop) != m_shopId)
                reload();
        });
    }
    reload();
}

ExchangeRateController::~ExchangeRateController()
{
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

void ExchangeRateController::reload()
{
    const int mine = ++*m_generation;
    m_shopId = currentShopId(m_shop);
    if (!m_shopId) {
        setState(State{State::Status::data, std::nullopt, {}});
        return;
    }
    setState(State{State::Status::loading, std::nullopt, {}});
    startDetached(loadInto(this, m_repository, *m_shopId, m_generation, mine,
                           [this](State state) { setState(std::move(state)); }),
                  u"exchange rate load"_s);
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
