#pragma once

#include "features/purchase_orders/domain/purchase_order.h"
#include "features/purchase_orders/domain/purchase_order_item.h"
#include "shared/features/access_rules.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QTableWidget;

namespace norvale {

class Clock;
class PurchaseOrderController;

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

    static inline const QString kEditTitle = QStringLiteral("تعديل طلب الشراء");
    static inline const QString kNoSupplier = QStringLiteral("اختار مورد");
    static inline const QString kNoItems = QStringLiteral("ضيف عنصر واحد على الأقل");

    // What saving needs. Without a controller the form only shows and edits its lines. The
    // controller is asked for when "حفظ" is pressed, not when the form opens.
    struct Services {
        std::function<std::shared_ptr<PurchaseOrderController>()> controller;
        // Opens the supplier picker over the form; `picked` gets the chosen supplier's id and name.
        std::function<QWidget *(std::function<void(QString id, QString name)> picked, QWidget *parent)> supplierPicker;
        Clock *clock = nullptr;
    };

    AddEditPurchaseOrderScreen(Access access, QList<PurchaseOrderItem> prefilledItems, QWidget *parent = nullptr);
    // Edits `purchaseOrder` when given (its number, status, dates, payment, attachment and received
    // quantities are kept), else starts a new order with `initialItems`.
    AddEditPurchaseOrderScreen(Access access, Services services, std::optional<PurchaseOrder> purchaseOrder,
                               QList<PurchaseOrderItem> initialItems, QWidget *parent = nullptr);
    ~AddEditPurchaseOrderScreen() override;

    bool isSaving() const { return m_saving; }
    // The refusal shown under the form, empty when none.
    QString errorText() const;
    QPushButton *saveButton() const { return m_save; }
    QPushButton *supplierButton() const { return m_supplierButton; }
    const QString &supplierId() const { return m_supplierId; }
    void setSupplier(const QString &id, const QString &name);
    void openSupplierPicker();
    // "حفظ": does nothing while a save runs; a refusal stays on the open form in red.
    void _save();

    static bool admits(const EmployeeState &employee, const std::optional<QString> &accountId, const ShopState &shop);

    bool isAdmitted() const { return m_admitted; }
    const QList<PurchaseOrderItem> &items() const { return m_items; }
    QTableWidget *linesTable() const { return m_table; }
    QLabel *totalLabel() const { return m_total; }

Q_SIGNALS:
    void backRequested();
    // After a save the controller accepted: the form is done, with the result true.
    void saved(bool changed);

private:
    void refresh();
    void fillLines();
    void updateTotal();
    void build();
    void showError(const QString &message);
    void setSaving(bool on);

    Access m_access;
    QList<PurchaseOrderItem> m_items;
    QStackedLayout *m_pages;
    QWidget *m_form;
    QWidget *m_refusal;
    QTableWidget *m_table;
    QLabel *m_total;
    bool m_admitted = false;
    Services m_services;
    std::optional<PurchaseOrder> m_order;
    QString m_supplierId;
    QString m_supplierName;
    QPushButton *m_supplierButton = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_error = nullptr;
    bool m_saving = false;
    bool m_done = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
