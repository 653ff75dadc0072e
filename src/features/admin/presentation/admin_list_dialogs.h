#pragma once

#include "features/admin/domain/admin_shop_summary.h"
#include "features/admin/presentation/admin_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>

class QListWidget;
class QLabel;
class QStackedWidget;

namespace norvale {

class SuperAdminRepository;

// The platform's notifications (new shops first of all): fetched when the dialog is built, a
// progress ring meanwhile, "لا توجد إشعارات" when there are none or they could not be read.
class AdminNotificationsDialog : public AdminDialog {
    Q_OBJECT
public:
    AdminNotificationsDialog(SuperAdminRepository &repository, QWidget *parent = nullptr);

    // The row's title: "متجر جديد: " and the shop's name (else its id, else "—") for a new shop,
    // the type itself for anything else.
    static QString titleOf(const QVariantMap &notification);
    QListWidget *list() const { return m_list; }
    bool isLoaded() const { return m_loaded; }

Q_SIGNALS:
    void loaded();

private:
    void showNotifications(const QList<QVariantMap> &notifications);

    QStackedWidget *m_pages;
    QListWidget *m_list;
    QLabel *m_empty;
    bool m_loaded = false;
};

// A shop's recent app logs: crashes and errors in red, anything else grey with an information icon.
class ShopLogsDialog : public AdminDialog {
    Q_OBJECT
public:
    ShopLogsDialog(const QString &shopName, const QList<QVariantMap> &logs, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QLabel *emptyText() const { return m_empty; }
    static bool isFailure(const QVariantMap &log);

private:
    QListWidget *m_list;
    QLabel *m_empty;
};

// One switch a feature of the shop; turning one closes the dialog at once and hands the change over.
class ShopFeaturesDialog : public AdminDialog {
    Q_OBJECT
public:
    // Feature ids and their labels, in the order shown.
    static const QList<QPair<QString, QString>> &features();

    ShopFeaturesDialog(const AdminShopSummary &shop, QWidget *parent = nullptr);

Q_SIGNALS:
    void featureToggled(const QString &featureId, bool value);
};

// "هل تريد تسجيل الخروج من لوحة المشرف؟" with "إلغاء" and "خروج".
class AdminSignOutDialog : public AdminDialog {
    Q_OBJECT
public:
    explicit AdminSignOutDialog(QWidget *parent = nullptr);
};

} // namespace norvale
