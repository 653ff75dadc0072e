#pragma once

#include "features/inventory/application/manual_stock_change.h"
#include "features/inventory/presentation/inventory_screens_services.h"
#include "features/products/domain/product.h"
#include "shared/widgets/kit_dialog.h"

#include <QPointer>
#include <QString>

#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace norvale {

class SerialIntakeButton;
class SupplierTypeaheadField;

// Raises or lowers one product's stock by hand with its reason. An increase names its cost per
// piece in the shop's primary currency and may name a supplier and the cash paid now: it is then
// a purchase recorded with the supplier's debt and the drawer's payment.
class ProductStockAdjustmentDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kIncrease = QStringLiteral("increase");
    static inline const QString kDecrease = QStringLiteral("decrease");
    static inline const QString kNoSession = QStringLiteral("ما تقدر تسجّل الدفعة — افتح جلسة درج النقود أول");
    static inline const QString kNeedsSupplier = QStringLiteral("يجب اختيار المورد عند دفع مبلغ");
    static inline const QString kNotRecorded = QStringLiteral("صار مشكلة وقت تعديل المخزون");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");

    // The messages under the inputs, empty where an input passes.
    struct Errors {
        QString quantity;
        QString unitCost;
        QString paidNow;
        QString reason;
        bool any() const { return !(quantity.isEmpty() && unitCost.isEmpty() && paidNow.isEmpty() && reason.isEmpty()); }
    };
    // The checks of the inputs on screen: the cost and the paid amount only for an increase.
    static Errors validate(bool increase, const QString &quantity, const QString &unitCost, const QString &paidNow,
                           const QString &reason);

    ProductStockAdjustmentDialog(const InventoryScreensServices &services, Product product, QWidget *parent = nullptr);

    void setAdjustmentType(const QString &type);
    QString adjustmentType() const { return m_type; }
    void selectSupplier(const std::optional<QString> &supplierId) { m_supplierId = supplierId; }
    const std::optional<QString> &selectedSupplierId() const { return m_supplierId; }
    const std::optional<QString> &selectedReason() const { return m_selectedReason; }
    const std::optional<QString> &linkedImage() const { return m_linkedImage; }
    bool isSubmitting() const { return m_submitting; }

    QLineEdit *quantityInput() const { return m_quantity; }
    QLineEdit *unitCostInput() const { return m_unitCost; }
    QLineEdit *paidNowInput() const { return m_paidNow; }
    QPlainTextEdit *reasonInput() const { return m_reason; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *unitCostLabel() const { return m_unitCostLabel; }
    QWidget *supplierSection() const { return m_supplierSection; }
    SupplierTypeaheadField *supplierField() const { return m_supplierField; }
    // The product's serial intake, null without a serial store.
    SerialIntakeButton *serialIntake() const { return m_serialIntake; }
    // The message under each input after the last press.
    const Errors &shownErrors() const { return m_errors; }
    // The chips of the current type, in order.
    QList<QPushButton *> reasonChips() const { return m_chips; }

    QStringList _getCurrentReasons() const;
    void _submitAdjustment();
    void _linkToProductImage();
    void _removeImageLink();

Q_SIGNALS:
    // After every submission, with whether the stock changed.
    void submitFinished(bool changed);
    // The product's stock changed.
    void stockChanged(const QString &productId);

private:
    QWidget *_buildHeader();
    QWidget *_buildProductInfo();
    QWidget *_buildAdjustmentTypeSelector();
    QWidget *_buildQuantityInput();
    QWidget *_buildUnitCostInput();
    QWidget *_buildSupplierField();
    QWidget *_buildPaidNowInput();
    QWidget *_buildReasonInput();
    QWidget *_buildImageLinkingSection();
    QWidget *_buildActionButtons();
    void rebuildChips();
    void refreshSections();
    void showErrors(const Errors &errors);
    void setSubmitting(bool submitting);
    QString currency() const;
    static QCoro::Task<void> run(QPointer<ProductStockAdjustmentDialog> self, ManualStockChange::Request request);

    InventoryScreensServices m_services;
    Product m_product;
    QString m_type = kIncrease;
    bool m_submitting = false;
    bool m_recorded = false;
    std::optional<QString> m_selectedReason;
    std::optional<QString> m_linkedImage;
    std::optional<QString> m_supplierId;
    Errors m_errors;

    QRadioButton *m_increaseChoice = nullptr;
    QRadioButton *m_decreaseChoice = nullptr;
    QLineEdit *m_quantity = nullptr;
    QLabel *m_quantityError = nullptr;
    QLineEdit *m_unitCost = nullptr;
    QLabel *m_unitCostLabel = nullptr;
    QLabel *m_unitCostError = nullptr;
    QWidget *m_unitCostSection = nullptr;
    QWidget *m_supplierSection = nullptr;
    SupplierTypeaheadField *m_supplierField = nullptr;
    SerialIntakeButton *m_serialIntake = nullptr;
    QWidget *m_paidSection = nullptr;
    QLineEdit *m_paidNow = nullptr;
    QLabel *m_paidError = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QLabel *m_reasonError = nullptr;
    QWidget *m_chipHolder = nullptr;
    QList<QPushButton *> m_chips;
    QWidget *m_imageSection = nullptr;
    QLabel *m_imagePreview = nullptr;
    QPushButton *m_linkButton = nullptr;
    QPushButton *m_unlinkButton = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace norvale
