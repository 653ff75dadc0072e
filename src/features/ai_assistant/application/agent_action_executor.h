#pragma once

#include "core/providers/provider_container.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/domain/invoice_save.h"
#include "features/ai_assistant/domain/pending_action.h"
#include "features/clients/domain/client.h"
#include "features/expenses/domain/expense_category.h"
#include "features/inventory/domain/bulk_adjust_results.h"
#include "features/inventory/domain/bulk_inventory_adjustment.h"
#include "features/products/application/product_controller.h"
#include "features/products/domain/product.h"
#include "features/purchase_orders/domain/purchase_order_item.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace norvale {

class CashDrawerRepository;
class Clock;
class CloudFileStore;
class InventoryRepository;
class ProductRepository;
class ProductSearchKeys;
class ProductVariantRepository;
class PurchaseOrderController;
class PurchaseOrderRepository;
class SagaScope;
class SupplierRepository;

// Carries out a confirmed assistant action on this machine through the controllers and services
// the shop's own screens use. It decides on the data as it is when the owner confirms, never on
// what the card showed: the product is looked up again, the drawer must be open now, and every
// number must be finite. Only the shop's owner or a manager may write through it. Every refusal
// is an exception whose message is an Arabic sentence for the chat; nothing is written then.
class AgentActionExecutor final : public AgentActionRunner {
public:
    static inline const QString kNotAllowed =
        QStringLiteral("هاي العملية تحتاج صلاحية المدير أو صاحب المحل — اطلب منهم يأكدوها.");
    static inline const QString kIncreaseTooLarge = QStringLiteral("الزيادة كبيرة — سجّلها من شاشة المخزون.");
    static constexpr int kMaxStock = 999999;

    struct Services {
        // The whole catalogue as it stands now (never the till's filtered list).
        std::function<QList<Product>()> products;
        // The same catalogue's search keys, kept as it changes; when given, a lookup by name
        // reads the products and their name keys there instead of making a key per product.
        std::shared_ptr<const ProductSearchKeys> productKeys;
        std::function<ShopState()> shop;
        std::function<EmployeeState()> employee;
        std::function<std::optional<QString>()> account;
        std::function<QCoro::Task<bool>(ProductController::NewProduct)> addProduct;
        std::function<QCoro::Task<bool>(Product)> updateProduct;
        std::function<std::optional<QString>(const Client &)> addClient;
        std::function<QCoro::Task<void>(ExpenseCategory, QString, QString, double)> recordExpense;
        std::function<QCoro::Task<BulkAdjustBatchOutcome>(QList<BulkInventoryAdjustment>)> adjustStock;
        const Clock *clock = nullptr;

        // What saving a reviewed invoice writes through, all in one saga.
        std::shared_ptr<ProductRepository> productRepository;
        std::shared_ptr<ProductVariantRepository> variants;
        std::shared_ptr<InventoryRepository> inventory;
        std::shared_ptr<SupplierRepository> suppliers;
        std::shared_ptr<PurchaseOrderRepository> orders;
        // The controller the order screens save through, of the current shop.
        std::function<std::shared_ptr<PurchaseOrderController>()> orderController;
        std::shared_ptr<CashDrawerRepository> cash;
        // Where a new product's photo goes; none: products are saved without their photos.
        CloudFileStore *files = nullptr;
        // Runs before each write of an invoice save ("product", "variant", "stock", "supplier",
        // "order", "payment", "commit") with its saga open: a diagnostics and fault-injection
        // point; a throw fails the save there.
        std::function<void(const QString &step)> beforeInvoiceStep;
    };

    // The refusals of an invoice save. Those of a row carry its name after " — ".
    static inline const QString kNoShop = QStringLiteral("لا يوجد متجر محدد");
    static inline const QString kNoTotal = QStringLiteral("اكتب إجمالي الفاتورة");
    static inline const QString kPaidAboveTotal = QStringLiteral("المدفوع أكبر من إجمالي الفاتورة");
    static inline const QString kQuantityNotWhole = QStringLiteral("الكمية لازم تكون رقم صحيح أكبر من صفر — ");
    static inline const QString kQuantityTooLarge = QStringLiteral("الكمية أكبر من 999999 — ");
    static inline const QString kNoName = QStringLiteral("سطر بدون اسم — اكتب اسم المنتج");
    static inline const QString kNoRetail = QStringLiteral("سعر البيع لازم يكون أكبر من صفر — ");
    static inline const QString kNoCost = QStringLiteral("سعر الشراء لازم يكون أكبر من صفر — ");
    static inline const QString kNameTaken = QStringLiteral("يوجد منتج بنفس الاسم مسبقاً — ");
    static inline const QString kBadVariant = QStringLiteral("سطر متغيّر ما ينعمل (اسم فارغ أو مكرر أو كمية غير صحيحة) — ");
    static inline const QString kDefaultSupplierName = QStringLiteral("مورّد");
    static inline const QString kDefaultVariantLabel = QStringLiteral("النوع");
    // "مجموع الأسطر ({lines}) + الضريبة ({tax}) ما يساوي إجمالي الفاتورة ({total}) — ...".
    static QString linesMismatchMessage(const QString &lines, const QString &tax, const QString &total);
    // "فاتورة المورّد رقم {number} مسجّلة مسبقاً (أمر الشراء {orderNumber}) — ما تنحفظ مرتين".
    static QString duplicateInvoiceMessage(const QString &number, const QString &orderNumber);
    // The key two invoice numbers are compared by: trimmed, Latin digits, letter case folded.
    static QString invoiceNumberKey(const QString &number);
    // The document id of the order a review's save records.
    static QString invoiceOrderId(const QString &saveKey);

    explicit AgentActionExecutor(Services services);

    QCoro::Task<void> execute(PendingAction action) override;

    QCoro::Task<void> _addProduct(QVariantMap args);
    QCoro::Task<void> _addClient(QVariantMap args);
    QCoro::Task<void> _addExpense(QVariantMap args);
    QCoro::Task<void> _updatePrice(QVariantMap args);
    QCoro::Task<void> _updateStock(QVariantMap args);
    // The one product of the whole catalogue whose name key equals the name's, or an Arabic
    // refusal (none, with suggestions when there are; several, with their count).
    Product _resolveSingleProduct(const QString &name) const;
    static QStringList _splitCsv(const QVariant &value);

    // Saves a reviewed invoice: every row checked first (those refused left out, counted and
    // named), then the new products with their opening stock, the variants, the stock of
    // matched rows, the supplier, the order with its debt and the payment written as one saga:
    // a failure anywhere leaves nothing written and nothing queued, and reaches the caller.
    // Refused as a whole, before anything is written: no shop, anyone but an owner or a manager,
    // and the checks of an order (its total, a repeated invoice number, more paid than the
    // total, a payment without an open drawer). A second save of the same review writes nothing.
    QCoro::Task<InvoiceSaveOutcome> saveInvoice(QList<InvoiceSaveRow> rows, std::optional<InvoicePurchaseContext> context);
    bool isSavingInvoice() const { return m_savingInvoice; }
    // The cloud file store new products' photos go to, handed in by the composition root.
    void setFileStore(CloudFileStore *files) { m_services.files = files; }

    // A checked row as the save writes it: costs with their share of the tax.
    struct KeptRow {
        InvoiceSaveRow row;
        QString name;
        QString barcode;
        int quantity = 0;
        double unitCost = 0;
        std::optional<double> unitCostInPurchaseCurrency;
        QStringList imageUrls;
    };
    QCoro::Task<QString> _createInvoiceProduct(SagaScope &saga, QString shopId, KeptRow row, bool allReceived) const;
    QCoro::Task<QString> _createVariantProduct(SagaScope &saga, QString shopId, KeptRow row, PriceMap prices) const;
    // The download address of the photo stored for a new product; none when it could not be stored.
    QCoro::Task<std::optional<QString>> _uploadProductImage(QString shopId, QByteArray bytes, QString objectPath) const;
    static PurchaseOrderItem _poItem(const KeptRow &row, const QString &productId, bool allReceived);
    struct Purchase {
        std::optional<QString> supplierId;  // none: a new supplier named supplierName
        QString supplierName;
        QString orderId;
        double total = 0;
        double paid = 0;
    };
    QCoro::Task<void> _applyPurchase(SagaScope &saga, QString shopId, InvoicePurchaseContext context,
                                     QList<PurchaseOrderItem> items, bool allReceived, Purchase purchase) const;

private:
    void requireWriter() const;
    void invoiceStep(const QString &name) const;

    Services m_services;
    bool m_savingInvoice = false;
    QSet<QString> m_savedInvoiceKeys;
};

extern const Provider<AgentActionExecutor> agentActionExecutorProvider;

} // namespace norvale
