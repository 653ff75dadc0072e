#pragma once

#include "core/data/doc_delta_stream.h"
#include "features/purchase_orders/domain/purchase_order.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class CurrentEmployeeSource;
class CurrentShopSource;
class FeatureGate;
class PurchaseOrderRepository;
class RoleGuard;
class SignedInAccountSource;

// One purchase order: supplier, status, number, Iraq day, invoice number, notes and invoice photo,
// its lines with ordered, received and remaining quantities, and its total. It follows the stored
// order: any change that reaches the store (a receipt here, a cancellation from another till)
// replaces what it shows, and the actions offered follow the stored status. Shown while the shop
// has not switched purchase orders off, and only to its owners and managers.
class PurchaseOrderDetailScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تفاصيل طلب الشراء");
    static inline const QString kReceive = QStringLiteral("استلام بضاعة");
    static inline const QString kEdit = QStringLiteral("تعديل الطلب");
    static inline const QString kCancel = QStringLiteral("إلغاء الطلب");

    // A page it opens reports its outcome through `done`: true when it changed the order.
    using Done = std::function<void(bool changed)>;
    struct Services {
        std::shared_ptr<PurchaseOrderRepository> orders;
        CurrentShopSource *shop = nullptr;
        CurrentEmployeeSource *employee = nullptr;
        SignedInAccountSource *account = nullptr;
        std::function<QWidget *(PurchaseOrder order, Done done, QWidget *parent)> receivePage;
        std::function<QWidget *(PurchaseOrder order, Done done, QWidget *parent)> editPage;
        // Opens the cancellation over `over`; `done` follows its outcome.
        std::function<void(PurchaseOrder order, QWidget *over, Done done)> cancelDialog;
        // Opens the invoice photo of the address.
        std::function<QWidget *(QString url, QWidget *parent)> attachmentPage;
        // Compares the suppliers of a line's product ("مقارنة الموردين" on each line); none: not offered.
        std::function<QWidget *(PurchaseOrderItem line, QWidget *parent)> comparePage;
    };

    PurchaseOrderDetailScreen(Services services, PurchaseOrder order, QWidget *parent = nullptr);

    const PurchaseOrder &currentPurchaseOrder() const { return m_order; }
    // Set once an edit, a receipt or a cancellation begun here succeeded: the screen's result.
    bool hasChanges() const { return m_changed; }

    FeatureGate *featureGate() const { return m_gate; }
    RoleGuard *roleGuard() const { return m_guard; }
    // Null while not offered: by the order's status, or while the page is not shown to this person.
    QPushButton *receiveButton() const;
    QToolButton *editButton() const;
    QToolButton *cancelButton() const;

    void _openReceive();
    void _openEdit();
    void _openCancel();
    void _openAttachment();
    void _openComparison(const PurchaseOrderItem &line);

protected:
    void resizeEvent(QResizeEvent *event) override;

Q_SIGNALS:
    // The order shown changed (a newer stored copy arrived).
    void orderChanged();
    // The changes flag went from false to true.
    void changesMade();

private:
    QWidget *buildPage(QWidget *parent);
    void rebuild();
    void updateActions();
    void follow();
    void markChanged(bool changed);
    void openPage(QWidget *page);
    QWidget *_buildInfoCard(QWidget *parent);
    QWidget *_buildDetailRow(const QString &icon, const QString &label, const QString &value, QWidget *parent);
    QWidget *_buildAttachmentRow(QWidget *parent);
    QWidget *_buildCompactItemsTable(QWidget *parent);
    // The lines as stacked cards, for a narrow window.
    QWidget *_buildItemCards(QWidget *parent);
    QToolButton *compareButton(const PurchaseOrderItem &item, QWidget *parent);
    QWidget *_buildCompactQuantityChip(const QString &caption, int value, const std::optional<QString> &unit,
                                       const QColor &color, QWidget *parent);
    QWidget *_buildTotalSection(QWidget *parent);

    Services m_services;
    PurchaseOrder m_order;
    bool m_changed = false;
    // The lines are shown as cards (a narrow window) rather than as a table.
    bool m_narrow = false;
    FeatureGate *m_gate = nullptr;
    RoleGuard *m_guard = nullptr;
    QPointer<QWidget> m_page;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPointer<QWidget> m_body;
    QPushButton *m_receive = nullptr;
    QToolButton *m_edit = nullptr;
    QToolButton *m_cancel = nullptr;
    std::shared_ptr<DocDeltaStream<PurchaseOrder>> m_stream;
    DeltaSubscription m_subscription;
};

} // namespace norvale
