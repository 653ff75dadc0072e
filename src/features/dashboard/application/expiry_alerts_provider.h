#pragma once

#include "core/providers/provider_container.h"
#include "features/inventory/application/expiry_alert_service.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// The current shop's expiry scan for the home page's card, alive as long as the card that holds
// it. Without a loaded shop the report is none; a failing scan gives none too (the card then
// shows nothing, never an error). A change of the shop record scans again, and so does rescan()
// (the page shown again); the report shown stays until the new one is in. A scan that finishes
// after a newer one was started is dropped.
class ExpiryAlerts final : public QObject {
    Q_OBJECT
public:
    using Scan = std::function<QCoro::Task<ExpiryAlertReport>(int daysThreshold, QString shopId)>;
    static constexpr int kThresholdDays = 90;

    ExpiryAlerts(CurrentShopSource *shop, Scan scan, QObject *parent = nullptr);
    ~ExpiryAlerts() override;

    // True until the first scan of a shop is in.
    bool isLoading() const { return m_loading; }
    const std::optional<ExpiryAlertReport> &report() const { return m_report; }
    void rescan();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> run(quint64 generation, QString shopId);

    QPointer<CurrentShopSource> m_shop;
    Scan m_scan;
    bool m_loading = true;
    std::optional<ExpiryAlertReport> m_report;
    quint64 m_started = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Makes the scan a card watches; each card gets its own, dropped with it.
struct ExpiryAlertsSource {
    CurrentShopSource *shop = nullptr;
    ExpiryAlerts::Scan scan;
    std::unique_ptr<ExpiryAlerts> watch(QObject *parent = nullptr) const
    {
        return std::make_unique<ExpiryAlerts>(shop, scan, parent);
    }
};

// Over the container's shop controller and expiryAlertServiceProvider, 90 days ahead.
extern const Provider<ExpiryAlertsSource> expiryAlertsProvider;

} // namespace norvale
