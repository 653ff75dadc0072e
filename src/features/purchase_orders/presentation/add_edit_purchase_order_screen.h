#pragma once

#include "features/purchase_orders/domain/purchase_order_item.h"
#include "shared/features/access_rules.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QTableWidget;

namespace norvale {

// Creates a purchase order. Given no order and prefilled lines it starts with a copy of them;
// the lines' quantities and unit costs can be changed here. Only the shop's owner (its account,
// or an account whose id is the shop's) and its owners and managers by role are admitted;
// everyone else, also while the employee record loads or after it failed, sees the refusal.
class AddEditPurchaseOrderScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("طلب شراء جديد");
    static inline const QString kRefused =
        QStringLiteral("غير مصرح لك بإنشاء أو تعديل طلبات الشراء. هذا القسم متاح للمدير وصاحب العمل فقط.");

    struct Access {
        CurrentShopSource *shop = nullptr;
        CurrentEmployeeSource *employee = nullptr;
        SignedInAccountSource *account = nullptr;
    };

    AddEditPurchaseOrderScreen(Access access, QList<PurchaseOrderItem> prefilledItems, QWidget *parent = nullptr);

    static bool admits(const EmployeeState &employee, const std::optional<QString> &accountId, const ShopState &shop);

    bool isAdmitted() const { return m_admitted; }
    const QList<PurchaseOrderItem> &items() const { return m_items; }
    QTableWidget *linesTable() const { return m_table; }
    QLabel *totalLabel() const { return m_total; }

Q_SIGNALS:
    void backRequested();

private:
    void refresh();
    void fillLines();
    void updateTotal();

    Access m_access;
    QList<PurchaseOrderItem> m_items;
    QStackedLayout *m_pages;
    QWidget *m_form;
    QWidget *m_refusal;
    QTableWidget *m_table;
    QLabel *m_total;
    bool m_admitted = false;
};

} // namespace norvale
