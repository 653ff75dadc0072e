#pragma once

#include "core/providers/provider_container.h"
#include "features/inventory/application/expiry_alert_service.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QTableWidget;

namespace norvale {

// The stock that has expired or expires within its alert days, batch by batch, as the expiry scan
// finds it. The stock reports extend it.
class ExpiryReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تقرير الصلاحية");
    static inline const QString kNothing = QStringLiteral("ما في منتجات قريبة من انتهاء الصلاحية");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");

    using Scan = std::function<QCoro::Task<ExpiryAlertReport>()>;

    // Scans the current shop through the container's expiry service.
    explicit ExpiryReportScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ExpiryReportScreen(Scan scan, QWidget *parent = nullptr);

    enum class Content { loading, failed, empty, list };
    Content content() const { return m_content; }
    QTableWidget *table() const { return m_table; }

private:
    QCoro::Task<void> load();
    void show(const ExpiryAlertReport &report);

    Scan m_scan;
    QStackedLayout *m_pages;
    QLabel *m_message;
    QTableWidget *m_table;
    Content m_content = Content::loading;
};

} // namespace norvale
