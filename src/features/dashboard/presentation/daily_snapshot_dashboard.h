#pragma once

#include "features/dashboard/application/stock_alerts.h"
#include "features/shop_setup/domain/shop.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace norvale {

class BaseProducts;
class Clock;
class CurrentEmployeeSource;
class CurrentSessionStream;
class CurrentShopSource;
class DashboardController;
class ExpiryAlertsWidget;
class NavigationNotifier;
class ProviderContainer;
class ShopClientsList;
class SignedInAccountSource;
struct ExpiryAlertsSource;

using HomePageFactory = std::function<QWidget *(QWidget *parent)>;

// What the home page reads and the screens it opens. The screens come from the application: the
// page links no other feature's screens. A screen not given opens the "not available yet" page
// under its name.
struct DailySnapshotServices {
    std::shared_ptr<DashboardController> dashboard;
    // The whole catalogue: the stock alerts never follow the selling screen's search.
    std::shared_ptr<BaseProducts> products;
    std::shared_ptr<CurrentSessionStream> session;
    std::shared_ptr<ShopClientsList> clients;
    std::shared_ptr<ExpiryAlertsSource> expiry;
    CurrentShopSource *shop = nullptr;
    // The loaded shop's record (name, logo, kind); none while there is none.
    std::function<std::optional<Shop>()> shopRecord;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
    Clock *clock = nullptr;
    // A screen opened here that goes home through the navigation leaves its page.
    NavigationNotifier *navigation = nullptr;

    HomePageFactory pos;
    HomePageFactory productList;
    HomePageFactory newProduct;
    HomePageFactory sales;
    HomePageFactory clientManagement;
    HomePageFactory reports;

    // Everything but the screens, from the container.
    static DailySnapshotServices from(ProviderContainer &container);
};

// The shop's home page: the greeting, four quick actions, the expiry card where the shop tracks
// expiry, the reports card, the tip of the shop's kind, today's figures with the cash in the
// drawer, the stock alerts, the clients' debts and the green "منتج جديد" button. It writes nothing:
// every control opens a screen as a new page over the main screen.
class DailySnapshotDashboard : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNewProduct = QStringLiteral("منتج جديد");

    explicit DailySnapshotDashboard(DailySnapshotServices services, QWidget *parent = nullptr);
    ~DailySnapshotDashboard() override;

    // "صباح الخير" from 0 to 11 o'clock, "مساء الخير" from 12 to 16, "مساء النور" from 17, by the hour
    // of Iraq time.
    static QString _getGreeting(int iraqHour);
    QString greeting() const;

    const StockAlerts &stockAlerts() const { return m_alerts; }
    QPushButton *newProductButton() const { return m_newProduct; }
    QScrollArea *scrollArea() const { return m_scroll; }
    bool isNarrow() const { return m_narrow; }

    // Pushes the screen as a new page over the main screen; none given: the "not available yet"
    // page under `title`.
    void _navigateTo(const HomePageFactory &screen, const QString &title);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    void rebuildAll();
    void fillHeader();
    void fillTip();
    void fillExpiry();
    void fillSummary();
    void fillCash();
    void fillStockAlerts();
    void fillDebts();
    void updateNewProductButton();
    void placeNewProductButton();
    void onProductsChanged();

    QWidget *_buildHeader();
    QWidget *_buildQuickActions();
    QWidget *_buildAnalyticsCard();
    QWidget *_buildBusinessTipCard();
    QWidget *_buildSummaryCards();
    QWidget *_buildErrorCard();
    QWidget *_buildStatCard(const QString &objectName, const QString &emoji, const QString &value, const QString &label);
    QWidget *_buildAlertCard(const QString &objectName, const QString &emoji, const QString &title,
                             const StockAlerts::Group &group, const QColor &tone);

    DailySnapshotServices m_services;
    StockAlerts m_alerts;
    bool m_productsLoaded = false;
    bool m_productsFailed = false;
    bool m_narrow = false;
    bool m_wasHidden = false;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_actions = nullptr;
    QWidget *m_expiryHolder = nullptr;
    QPointer<ExpiryAlertsWidget> m_expiry;
    QWidget *m_reports = nullptr;
    QWidget *m_tip = nullptr;
    QWidget *m_summary = nullptr;
    QWidget *m_cash = nullptr;
    QWidget *m_stock = nullptr;
    QWidget *m_debts = nullptr;
    QPushButton *m_newProduct = nullptr;
};

} // namespace norvale
