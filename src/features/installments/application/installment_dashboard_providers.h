#pragma once

#include "core/base/clock.h"
#include "core/data/delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/installments/application/installment_dashboard_rules.h"
#include "features/installments/domain/installment_plan.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CurrentShopSource;

// The current shop's plans as they change, for the installment dashboard. While there is no shop
// nothing is delivered (the dashboard stays loading); a failure of the stream is kept until the
// next value or a retry.
class InstallmentDashboardPlans : public QObject {
    Q_OBJECT
public:
    using PlansChannel = DeltaChannel<QList<InstallmentPlan>>;
    using WatchPlans = std::function<std::shared_ptr<PlansChannel>(const QString &shopId)>;

    InstallmentDashboardPlans(CurrentShopSource *shop, WatchPlans watch, QObject *parent = nullptr);

    std::optional<QString> shopId() const { return m_shopId; }
    // The latest list; none until the first arrives.
    const std::optional<QList<InstallmentPlan>> &plans() const { return m_plans; }
    std::exception_ptr error() const { return m_error; }
    // Listens to the shop's plans afresh, forgetting the failure.
    void retry();

Q_SIGNALS:
    void changed();

private:
    void followShop();
    void subscribe();

    QPointer<CurrentShopSource> m_shop;
    WatchPlans m_watch;
    std::optional<QString> m_shopId;
    std::shared_ptr<PlansChannel> m_stream;
    DeltaSubscription m_subscription;
    std::optional<QList<InstallmentPlan>> m_plans;
    std::exception_ptr m_error;
};

// The effective remaining amount of each of the dashboard's plans, worked out again on every
// new plan list. The work is bounded: past kTimeLimit on the clock the stored remaining amounts
// stand in, marked approximate. Any other failure is kept as the error until the next list or a
// retry. A result that comes after a newer list started is dropped.
class EffectiveRemainingMap : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeLimit{5000};
    using Compute = std::function<QCoro::Task<QHash<QString, double>>(QList<InstallmentPlan> plans, QString shopId)>;

    EffectiveRemainingMap(std::shared_ptr<InstallmentDashboardPlans> plans, Clock &clock, Compute compute,
                          QObject *parent = nullptr);

    // None until the first computation ends; the last one's while a newer one runs.
    const std::optional<EffectiveRemainingResult> &result() const { return m_result; }
    std::exception_ptr error() const { return m_error; }
    bool isComputing() const { return m_computing; }
    // The plan's amount once known; none before, or when the map has no entry for it.
    std::optional<double> remainingFor(const InstallmentPlan &plan) const;
    void retry();

Q_SIGNALS:
    void changed();

private:
    void recompute();
    QCoro::Task<void> run(quint64 generation, QList<InstallmentPlan> plans, QString shopId);

    std::shared_ptr<InstallmentDashboardPlans> m_plans;
    Clock &m_clock;
    Compute m_compute;
    quint64 m_generation = 0;
    bool m_computing = false;
    std::optional<EffectiveRemainingResult> m_result;
    std::exception_ptr m_error;
};

// The current shop's plans from the installment repository's plans stream.
extern const Provider<InstallmentDashboardPlans> installmentDashboardPlansProvider;
// Over the dashboard's plans, the installment service's batch and the application's clock.
extern const Provider<EffectiveRemainingMap> effectiveRemainingMapProvider;

} // namespace norvale
