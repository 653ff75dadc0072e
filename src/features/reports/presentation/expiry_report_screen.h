#pragma once

#include "core/providers/provider_container.h"
#include "features/inventory/application/expiry_alert_service.h"
#include "features/reports/application/report_load_sequence.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QStackedLayout;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace norvale {

// The shop's dated stock in three groups (expired, close to expiry, still safe), with what the
// expired stock has cost and what the near stock puts at risk, from one expiry scan per load.
class ExpiryReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("⏰ تقرير الصلاحية");
    static inline const QString kErrorText = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kWindowTooltip = QStringLiteral("نطاق التنبيه");
    static constexpr int kFirstWindow = 30;
    static inline const QColor kRed = QColor(0xD3, 0x2F, 0x2F);
    static inline const QColor kDeepOrange = QColor(0xE6, 0x4A, 0x19);
    static inline const QColor kOrange = QColor(0xFB, 0x8C, 0x00);
    static inline const QColor kGreen = QColor(0x38, 0x8E, 0x3C);
    static inline const QColor kGrey = QColor(0x9E, 0x9E, 0x9E);
    static inline const QColor kDarkRed = QColor(0xB7, 0x1C, 0x1C);

    // Scans the shop's stock with the window days; throws when it can't (no shop included).
    using Scan = std::function<QCoro::Task<ExpiryAlertReport>(int windowDays)>;

    // Scans the current shop through the container's expiry service.
    explicit ExpiryReportScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ExpiryReportScreen(Scan scan, QWidget *parent = nullptr);
    ~ExpiryReportScreen() override;

    // The colour of an entry by its days alone: red below 0, deep orange to 7, orange after.
    static QColor statusColor(int daysUntilExpiry);
    static QString badgeText(int daysUntilExpiry);

    // A scan that answers always has its report, its empty pages included; one that fails, the error.
    enum class Content { loading, error, report };
    Content content() const { return m_content; }
    int windowDays() const { return m_windowDays; }
    // Chooses a window, as the menu does, and loads.
    void chooseWindow(int days);
    void reload();

    QToolButton *windowButton() const { return m_windowButton; }
    QMenu *windowMenu() const { return m_menu; }
    QTabBar *tabs() const { return m_tabs; }
    // The four chips as shown: {value, label}, and the value's colour.
    QList<QStringList> shownChips() const;
    QColor atRiskColor() const { return m_atRiskColor; }
    // The banner's lines; empty when it is hidden.
    QStringList bannerLines() const;
    QWidget *banner() const { return m_banner; }
    // The cards of a page (0 expired, 1 near, 2 safe) as shown, each its lines top to bottom
    // ({name, quantity and date, badge, value line or "", batch line or ""}), or the page's empty
    // message alone.
    QList<QStringList> shownPage(int page) const;
    QColor badgeColor(int page, int card) const;

private:
    QCoro::Task<void> load();
    void showReport(const ExpiryAlertReport &report);
    void fillPage(int page, const QList<ExpiringProduct> &entries);
    QWidget *card(const ExpiringProduct &entry, QWidget *parent);
    void setContent(Content content);
    void showTab(int index);

    Scan m_scan;
    int m_windowDays = kFirstWindow;
    ReportLoadSequence m_loads;
    std::optional<ExpiryAlertReport> m_report;
    Content m_content = Content::loading;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QToolButton *m_windowButton;
    QMenu *m_menu;
    QTabBar *m_tabs;
    QStackedLayout *m_body;
    QWidget *m_spinner;
    QWidget *m_errorPage;
    QWidget *m_reportPage;
    QList<std::pair<QLabel *, QLabel *>> m_chips;
    QColor m_atRiskColor;
    QWidget *m_banner;
    QLabel *m_bannerFirst;
    QLabel *m_bannerSecond;
    QStackedLayout *m_pages;
    QList<QVBoxLayout *> m_pageLists;
    QList<QList<QStringList>> m_shown;
    QList<QList<QColor>> m_badgeColors;
};

} // namespace norvale
