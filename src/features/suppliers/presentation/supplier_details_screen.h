#pragma once

#include "core/data/list_delta_stream.h"
#include "features/purchase_orders/domain/purchase_order.h"
#include "features/suppliers/domain/supplier.h"
#include "features/suppliers/presentation/supplier_screens_services.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
#include <QPushButton>
class QScrollArea;
#include <QToolButton>
class QVBoxLayout;

namespace norvale {

class RoleGuard;
class SupplierOrderPaymentDialog;

// One supplier: its contacts, the debt the shop owes it, and its purchase orders with what each
// still owes; an order is paid here out of the drawer (the drawer, the supplier's account and the
// order in one commit). It follows the supplier's record as stored, keeps the last known copy when
// the record leaves the list, and reads the supplier's orders once per change of the supplier
// shown. Only the shop's owners and managers see it.
class SupplierDetailsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNoShop = QStringLiteral("ما في محل محدد");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kOrdersError = QStringLiteral("خطأ في تحميل طلبات الشراء");
    static inline const QString kNoOrders = QStringLiteral("ما في طلبات شراء من هذا المورد");
    static constexpr int kCompactWidth = 600;

    SupplierDetailsScreen(SupplierScreensServices services, Supplier supplier, QWidget *parent = nullptr);
    ~SupplierDetailsScreen() override;

    const Supplier &currentSupplier() const { return m_current; }
    // The supplier's orders as last read, newest first; none when the read failed.
    const std::optional<QList<PurchaseOrder>> &supplierOrders() const { return m_orders; }
    // How often the orders were read: once per change of the supplier shown.
    int orderReadCount() const { return m_orderReads; }
    bool isCompact() const { return m_compact; }
    bool isPaying() const { return m_paying; }

    RoleGuard *roleGuard() const { return m_guard; }
    QToolButton *editButton() const { return m_edit; }
    QToolButton *recordsButton() const { return m_records; }
    // The pay button of the order card, null when the order has no card.
    QPushButton *payButton(const QString &orderId) const;
    QPushButton *detailButton(const QString &orderId) const;
    // The texts of the summary chips' tooltips, in order.
    QStringList summaryTooltips() const;
    QString balanceText() const;
    QString balanceChip() const;

    void _navigateToEditSupplier();
    void _navigateToTransactionRecords();
    void _navigateToPurchaseOrderDetail(const PurchaseOrder &order);
    // Opens the payment dialog for the order; its confirmation runs _processOrderPayment.
    SupplierOrderPaymentDialog *_showPayOrderDialog(const PurchaseOrder &order);
    void _processOrderPayment(PurchaseOrder order, QString method, QString notes, double amount);

Q_SIGNALS:
    // The supplier shown changed and the page was built again.
    void supplierChanged();
    // A payment run ended, paid or not.
    void paymentFinished(bool paid);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildPage(QWidget *parent);
    void rebuild();
    void setCurrentSupplier(const Supplier &supplier);
    void _startSupplierStream();
    void _refreshSupplierData();
    // Reads the supplier's orders from the shop's stored orders; throws kNoShop without a shop.
    QList<PurchaseOrder> _getSupplierPurchaseOrders() const;
    void readOrders();
    QWidget *_buildSupplierInfoCard(QWidget *parent);
    QWidget *_buildInfoRow(const QString &icon, const QString &label, const QString &value, QWidget *parent);
    QWidget *_buildCompactActionIcons(QWidget *parent);
    QWidget *_buildPurchaseOrderSummaryIcons(QWidget *parent);
    QWidget *_buildCurrentBalanceCard(QWidget *parent);
    QWidget *_buildPurchaseOrderBreakdown(QWidget *parent);
    QWidget *_buildPurchaseOrderCard(const PurchaseOrder &order, QWidget *parent);
    QWidget *_buildAmountInfo(const QString &label, double amount, const QColor &colour, QWidget *parent);
    QCoro::Task<void> payOrder(PurchaseOrder order, QString method, QString notes, double amount);

    SupplierScreensServices m_services;
    Supplier m_current;
    std::optional<QList<PurchaseOrder>> m_orders;
    int m_orderReads = 0;
    bool m_compact = false;
    bool m_paying = false;
    RoleGuard *m_guard = nullptr;
    QPointer<QWidget> m_page;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_title = nullptr;
    QPointer<QToolButton> m_edit;
    QPointer<QToolButton> m_records;
    QPointer<QWidget> m_summary;
    QPointer<QLabel> m_balance;
    QPointer<QLabel> m_balanceChip;
    QHash<QString, QPointer<QPushButton>> m_payButtons;
    QHash<QString, QPointer<QPushButton>> m_detailButtons;
    std::shared_ptr<ListDeltaStream<Supplier>> m_stream;
    DeltaSubscription m_subscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
