/*
 * Follows the current shop, keeps its latest installment plans, and works out from them how much
 * is still owed on each plan. A shop change replaces the plans stream; each list or failure it
 * delivers is stored and announced through changed(). That signal drives the second object, which
 * numbers every recomputation, runs the batch as a detached coroutine under a time limit and
 * publishes only the answer carrying the newest number. The two providers at the end wire both
 * objects to the container and keep alive what those objects hold by plain pointer or reference.
 */
#include "features/installments/application/installment_dashboard_providers.h"

#include "core/base/async.h"
#include "core/base/timeout.h"
#include "core/providers/clock_provider.h"
#include "features/installments/application/installment_service.h"
#include "features/installments/data/installment_repository.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstallmentDashboard, "norvale.installments.dashboard")

namespace norvale {

InstallmentDashboardPlans::InstallmentDashboardPlans(CurrentShopSource *shop, WatchPlans watch, QObject *parent)
    : QObject(parent), m_shop(shop), m_watch(std::move(watch))
{
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &InstallmentDashboardPlans::followShop);
    // The signal reports only later changes, so the shop already current is picked up here.
    followShop();
}

void InstallmentDashboardPlans::followShop()
{
    const std::optional<QString> shopId = currentShopId(m_shop.data());
    // A state change that leaves the id alone keeps the running stream and its list.
    if (shopId == m_shopId)
        return;
    m_shopId = shopId;
    // Another shop's plans must never show under this one.
    m_plans.reset();
    // Old state is cleared before subscribing, so a list delivered from within subscribe() would
    // not be wiped.
    m_error = nullptr;
    subscribe();
    Q_EMIT changed();
}

// Keeps m_plans, so the last list stays available while the new stream starts. The emitted change
// also makes the remaining amounts recompute.
void InstallmentDashboardPlans::retry()
{
    m_error = nullptr;
    subscribe();
    Q_EMIT changed();
}

void InstallmentDashboardPlans::subscribe()
{
    m_subscription.cancel();
    m_stream.reset();
    if (!m_shopId || !m_watch)
        return;
    m_stream = m_watch(*m_shopId);
    m_subscription = m_stream->listen(
        this,
        [this](const QList<InstallmentPlan> &plans) {
            m_plans = plans;
            m_error = nullptr;
            Q_EMIT changed();
        },
        [this](std::exception_ptr error) {
            qCWarning(lcInstallmentDashboard) << "the plans stream failed:" << describeException(error);
            // The last list is kept beside the error; the next list clears the error.
            m_error = error;
            Q_EMIT changed();
        });
}

EffectiveRemainingMap::EffectiveRemainingMap(std::shared_ptr<InstallmentDashboardPlans> plans, Clock &clock,
                                             Compute compute, QObject *parent)
    : QObject(parent), m_plans(std::move(plans)), m_clock(clock), m_compute(std::move(compute))
{
    connect(m_plans.get(), &InstallmentDashboardPlans::changed, this, &EffectiveRemainingMap::recompute);
    recompute();
}

std::optional<double> EffectiveRemainingMap::remainingFor(const InstallmentPlan &plan) const
{
    // An unknown amount is returned as none, not 0, which would read as a plan fully paid.
    if (!m_result || !plan.id)
        return std::nullopt;
    const auto found = m_result->remainingByPlanId.constFind(*plan.id);
    if (found == m_result->remainingByPlanId.cend())
        return std::nullopt;
    return *found;
}

void EffectiveRemainingMap::retry()
{
    m_error = nullptr;
    recompute();
}

void EffectiveRemainingMap::recompute()
{
    // Raised before the early returns too, so a run still in flight is dropped even when no new
    // one starts. With run 1 pending, a new list makes this 2, and run 1 then fails its
    // comparison.
    const quint64 generation = ++m_generation;
    const std::optional<QList<InstallmentPlan>> &plans = m_plans->plans();
    // Waits for the first list; the plans' own failure is theirs to show.
    if (!plans) {
        // The run just outdated will not reach the line that clears this flag, so it is cleared
        // here.
        m_computing = false;
        Q_EMIT changed();
        return;
    }
    const std::optional<QString> shopId = m_plans->shopId();
    if (plans->isEmpty() || !shopId) {
        m_computing = false;
        m_error = nullptr;
        m_result = EffectiveRemainingResult::empty();
        Q_EMIT changed();
        return;
    }
    m_computing = true;
    startDetached(run(generation, *plans, *shopId), u"effective remaining amounts"_s);
}

QCoro::Task<void> EffectiveRemainingMap::run(quint64 generation, QList<InstallmentPlan> plans, QString shopId)
{
    // The object may be destroyed during the await; past it, members are reached only through this
    // pointer, once checked.
    QPointer<EffectiveRemainingMap> self(this);
    std::optional<EffectiveRemainingResult> result;
    std::exception_ptr error;
    try {
        // Passes copies, because the timeout branch still needs the plans.
        QCoro::Task<QHash<QString, double>> exact = m_compute(plans, shopId);
        QCoro::Task<QHash<QString, double>> bounded =
            withTimeout(std::move(exact), m_clock, kTimeLimit, u"effective remaining amounts"_s);
        // Awaited on its own: GCC 12 miscompiles an await inside a braced initialiser.
        QHash<QString, double> exactMap = co_await std::move(bounded);
        result = EffectiveRemainingResult{std::move(exactMap), false};
    } catch (const TimeoutError &) {
        // On timeout each plan's stored amount stands in: a plan with 250 remaining gets the entry
        // 250. Plans without an id get none.
        EffectiveRemainingResult stored;
        stored.isApproximate = true;
        for (const InstallmentPlan &plan : plans) {
            if (plan.id)
                stored.remainingByPlanId.insert(*plan.id, plan.remainingAmount);
        }
        result = std::move(stored);
    } catch (...) {
        error = std::current_exception();
        qCWarning(lcInstallmentDashboard) << "the effective remaining amounts failed:" << describeException(error);
    }
    if (!self || generation != self->m_generation)
        co_return;
    self->m_computing = false;
    self->m_error = error;
    // After a failure the previous result stays, next to the new error.
    if (result)
        self->m_result = std::move(result);
    Q_EMIT self->changed();
}

const Provider<InstallmentDashboardPlans> installmentDashboardPlansProvider{
    "installmentDashboardPlansProvider", [](ProviderContainer &c) {
        std::shared_ptr<CurrentShopSource> shop = c.read(currentShopSourceProvider);
        std::shared_ptr<InstallmentRepository> repository = c.read(installmentRepositoryProvider);
        auto watch = [repository](const QString &shopId) -> std::shared_ptr<InstallmentDashboardPlans::PlansChannel> {
            return repository->watchPlansStream(shopId);
        };
        // The deleter holds the shop source, so it outlives the object, which itself keeps only a
        // QPointer to it.
        return std::shared_ptr<InstallmentDashboardPlans>(new InstallmentDashboardPlans(shop.get(), std::move(watch)),
                                                          [shop](InstallmentDashboardPlans *p) { delete p; });
    }};

const Provider<EffectiveRemainingMap> effectiveRemainingMapProvider{
    "effectiveRemainingMapProvider", [](ProviderContainer &c) {
        std::shared_ptr<Clock> clock = c.read(clockProvider);
        std::shared_ptr<InstallmentService> service = c.read(installmentServiceProvider);
        auto compute = [service](QList<InstallmentPlan> plans, QString shopId) {
            return service->effectiveRemainingBatch(std::move(plans), std::move(shopId));
        };
        // The map stores the clock as a reference; the deleter's copy keeps it valid until the map
        // is deleted.
        return std::shared_ptr<EffectiveRemainingMap>(
            new EffectiveRemainingMap(c.read(installmentDashboardPlansProvider), *clock, std::move(compute)),
            [clock](EffectiveRemainingMap *p) { delete p; });
    }};

} // namespace norvale
