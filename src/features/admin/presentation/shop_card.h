#pragma once

#include "core/base/clock.h"
#include "features/admin/domain/admin_shop_summary.h"

#include <QFrame>

#include <functional>

class QLabel;
class QToolButton;
class QPushButton;

namespace norvale {

class MiniTag;
class NetworkImageCache;

// One shop on the administration dashboard: who it is, whether it is online, today's sales and the
// crashes of the last day, and the administrator's actions on it. It keeps no state of its own:
// a list reuses one card for whichever shop scrolls into view (setShop).
class ShopCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kShownIdLength = 12;
    static constexpr int kAvatarRadius = 22;

    // What the card's buttons ask of the dashboard.
    struct Actions {
        std::function<void(const AdminShopSummary &)> openLogs;
        std::function<void(const AdminShopSummary &)> openMessage;
        std::function<void(const AdminShopSummary &)> openFeatures;
        std::function<void(const QString &shopId)> rebuildMirrors;
    };

    ShopCard(Actions actions, Clock &clock, NetworkImageCache *images = nullptr, QWidget *parent = nullptr);

    // `busy`: a feature change or mirror rebuild of this shop runs.
    void setShop(const AdminShopSummary &shop, bool busy);
    const AdminShopSummary &shop() const { return m_shop; }

    // The card's height for a shop at any width: its rows have fixed heights, so a list can place
    // every card without building it.
    static int heightFor(const AdminShopSummary &shop);

    // "منذ 5د", "منذ 3س", "منذ 2ي": whole minutes under an hour, whole hours under a day, whole days.
    static QString timeAgo(const QDateTime &then, const Timestamp &now);
    // The id as the card shows it: its first 12 characters and "…" when longer.
    static QString shownId(const QString &id);
    // Whether a logo address is one the card loads: the http or https scheme, in small letters.
    static bool isWebAddress(const QString &url);

    // For tests and the dashboard's walkers.
    QLabel *avatarLetter() const { return m_letter; }
    QLabel *presenceDot() const { return m_dot; }
    QLabel *crashBadge() const { return m_badge; }
    QLabel *idLabel() const { return m_id; }
    QLabel *presenceText() const { return m_presence; }
    QLabel *salesText() const { return m_sales; }
    QPushButton *crashChip() const { return m_crashChip; }
    QPushButton *featuresButton() const { return m_features; }
    QPushButton *messageButton() const { return m_message; }
    QToolButton *logsButton() const { return m_logs; }
    QToolButton *syncButton() const { return m_sync; }
    bool hasCrashOutline() const { return m_shop.recentCrashCount > 0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void copyId();
    void loadLogo();

    Actions m_actions;
    Clock &m_clock;
    NetworkImageCache *m_images;
    AdminShopSummary m_shop;
    quint64 m_generation = 0;
    QWidget *m_avatar;
    QLabel *m_letter;
    QLabel *m_dot;
    QLabel *m_badge;
    QLabel *m_name;
    QLabel *m_email;
    QLabel *m_id;
    QWidget *m_contactRow;
    QLabel *m_phoneIcon;
    QLabel *m_phone;
    QLabel *m_cityIcon;
    QLabel *m_city;
    MiniTag *m_businessType;
    QLabel *m_created;
    QLabel *m_presenceDot;
    QLabel *m_presence;
    QLabel *m_sales;
    QPushButton *m_crashChip;
    QPushButton *m_features;
    QPushButton *m_message;
    QToolButton *m_logs;
    QToolButton *m_sync;
};

} // namespace norvale
