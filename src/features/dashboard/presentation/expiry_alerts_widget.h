#pragma once

#include "features/dashboard/application/expiry_alerts_provider.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace norvale {

// The home page's expiry card: the shop's expired batches and those expiring soon, three of each,
// red when anything has expired, else orange. It shows nothing without a report, with an empty
// one and after a failed scan; it opens nothing. The scan it watches lives and dies with it.
class ExpiryAlertsWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowsShown = 3;

    explicit ExpiryAlertsWidget(const ExpiryAlertsSource &source, QWidget *parent = nullptr);
    ~ExpiryAlertsWidget() override;

    // Scans again (the page shown again); the card shown stays until the new report is in.
    void rescan();

    // "باقي 0 يوم", "منتهي منذ 3 يوم".
    static QString daysText(int daysUntilExpiry);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    QWidget *_buildLoadingCard();
    QWidget *_buildAlertsCard(const ExpiryAlertReport &report);
    QWidget *_buildSection(const QString &objectName, const QString &icon, const QColor &tone, const QString &title,
                           const QList<ExpiringProduct> &entries);
    QWidget *_buildProductRow(const ExpiringProduct &entry, const QColor &tone);

    std::unique_ptr<ExpiryAlerts> m_alerts;
    QVBoxLayout *m_column = nullptr;
};

} // namespace norvale
