#pragma once

#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"
#include "features/purchase_orders/domain/purchase_order.h"
#include "features/purchase_orders/domain/purchase_order_item.h"
#include "shared/features/access_rules.h"

#include <QCoroTask>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class Clock;
class CompactCurrencySelector;
class ExchangeRateController;
class ProductSearchKeys;
class PurchaseOrderController;
class PurchaseOrderLineDialog;
struct PurchaseOrderExtraData;

// Creates a purchase order or edits one. Given no order and prefilled lines it starts with a copy
// of them. Lines come from the product sheet (a variant product through the variant picker) and
// the line dialog; each card's quantity and dinar cost can be changed. Only the shop's owner (its
// account, or an account whose id is the shop's) and its owners and managers by role are admitted;
// everyone else, also while the employee record loads or after it failed, sees the refusal.
//
// A line keeps the figure the user typed and its currency: switching the order's currency derives
// the other currency from that figure, so 25000 dinars stay 25000 after USD and back.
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
        // The catalogue's search keys (its products with them); asked for when the sheet opens.
        std::function<std::shared_ptr<const ProductSearchKeys>()> productKeys;
        // Picks one of the product's active variants, whatever their stock; none when left.
        std::function<QCoro::Task<std::optional<ProductVariant>>(Product product, QWidget *over)> pickVariant;
        // The shop's one rate, which the controller prices the save at too.
        std::function<std::shared_ptr<ExchangeRateController>()> rates;
    };

    static inline const QString kDuplicate = QStringLiteral("هذا المنتج موجود بالفعل في الطلب.");
    static constexpr double kStandInRate = 1500;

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
    QLabel *totalLabel() const { return m_total; }
    QPushButton *addProductButton() const { return m_addProduct; }
    QPushButton *extraDataButton() const { return m_extraButton; }
    CompactCurrencySelector *currencySelector() const { return m_currencySelector; }
    const QString &currency() const { return m_currency; }
    // The working rate: the shop's (the edited dollar order's own, when it holds one), else 1500.
    double workingRate() const;
    // Whether the shop has a rate of its own; without one a dollar order is refused on save.
    bool hasOwnRate() const;
    // Converts every line to `code` from its typed figure; the same currency changes nothing.
    void setOrderCurrency(const QString &code);
    // The card of line `row`: its quantity and cost fields, its total and its delete button.
    QWidget *lineCard(int row) const;
    QLineEdit *cardQuantity(int row) const;
    QLineEdit *cardCost(int row) const;
    QLabel *cardTotal(int row) const;
    QPushButton *cardDelete(int row) const;
    // The line dialog while it is open.
    PurchaseOrderLineDialog *lineDialog() const;
    const PurchaseOrderExtraData &extraData() const { return *m_extra; }

    // "إضافة منتج": the product sheet, the variant picker for a variant product, then the line
    // dialog. One entry at a time.
    QCoro::Task<void> addProduct();
    void openExtraData();
    // Appends the line unless one of the same product and variant is there (then the snack bar
    // says so and nothing is added); false when refused.
    bool addLine(const Product &product, const std::optional<ProductVariant> &variant, int quantity, double typed,
                 const QString &typedCurrency);

Q_SIGNALS:
    void backRequested();
    // After a save the controller accepted: the form is done, with the result true.
    void saved(bool changed);

private:
    // The figure a line's cost was typed as, and its currency.
    struct Typed {
        double value = 0;
        QString currency;
    };
    void refresh();
    void fillLines();
    void updateTotal();
    void derive(int row);
    std::shared_ptr<ExchangeRateController> rateController() const;
    void showError(const QString &message);
    void setSaving(bool on);

    Access m_access;
    QList<PurchaseOrderItem> m_items;
    QList<Typed> m_typed;
    QString m_currency = QStringLiteral("IQD");
    std::shared_ptr<PurchaseOrderExtraData> m_extra;
    QStackedLayout *m_pages;
    QWidget *m_form;
    QWidget *m_refusal;
    QWidget *m_cards;
    QVBoxLayout *m_cardColumn;
    QList<QWidget *> m_cardWidgets;
    QLabel *m_total;
    QPushButton *m_addProduct = nullptr;
    QPushButton *m_extraButton = nullptr;
    CompactCurrencySelector *m_currencySelector = nullptr;
    QPointer<PurchaseOrderLineDialog> m_lineDialog;
    bool m_entering = false;
    std::shared_ptr<ExchangeRateController> m_rates;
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
