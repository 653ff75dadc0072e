/*
 * Runs the expiry scan for the current shop and publishes its report through changed().
 * Construction, a shop change and an explicit rescan take the same path: a new number, then either
 * an immediate empty result or a detached scan whose result is kept only while its number is still
 * the newest.
 */
#include "features/dashboard/application/expiry_alerts_provider.h"

#include "core/base/async.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/current_shop_source_provider.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExpiryAlerts, "norvale.dashboard.expiry")

namespace norvale {

ExpiryAlerts::ExpiryAlerts(CurrentShopSource *shop, Scan scan, QObject *parent)
    : QObject(parent), m_shop(shop), m_scan(std::move(scan))
{
    if (m_shop)
        connect(m_shop.data(), &CurrentShopSource::shopStateChanged, this, &ExpiryAlerts::rescan);
    rescan();
}

ExpiryAlerts::~ExpiryAlerts()
{
    *m_alive = false;
}

void ExpiryAlerts::rescan()
{
    // Counted before the shop check, so losing the shop also outdates a scan still under way and
    // its report cannot come back.
    const quint64 generation = ++m_started;
    const std::optional<QString> shopId = currentShopId(m_shop.data());
    if (!shopId || !m_scan) {
        m_loading = false;
        m_report.reset();
        Q_EMIT changed();
        return;
    }
    startDetached(run(generation, *shopId), u"the expiry scan of the home page"_s);
}

QCoro::Task<void> ExpiryAlerts::run(quint64 generation, QString shopId)
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<ExpiryAlertReport> report;
    try {
        report = co_await m_scan(kThresholdDays, shopId);
    } catch (const std::exception &e) {
        qCWarning(lcExpiryAlerts) << "expiry scan of" << shopId << "failed, no card:" << e.what();
    }
    // The flag is tested first, since m_started must not be read once the object is gone.
    if (!*alive || generation != m_started)
        co_return;
    m_loading = false;
    // After a failed scan this is empty and clears an earlier report.
    m_report = std::move(report);
    Q_EMIT changed();
}

const Provider<ExpiryAlertsSource> expiryAlertsProvider{"expiryAlertsProvider", [](ProviderContainer &c) {
    auto shop = c.read(shopControllerProvider);
    auto service = c.read(expiryAlertServiceProvider);
    // The source holds the shop as a plain pointer, so the deleter's capture keeps it alive.
    auto source = std::shared_ptr<ExpiryAlertsSource>(new ExpiryAlertsSource, [shop, service](ExpiryAlertsSource *p) {
        delete p;
    });
    source->shop = shop.get();
    source->scan = [service](int days, QString shopId) { return service->scanExpiringProducts(days, std::move(shopId)); };
    return source;
}};

} // namespace norvale
