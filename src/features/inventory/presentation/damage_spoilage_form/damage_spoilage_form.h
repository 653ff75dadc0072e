/*
 * Declares a dialog for entering one stock movement in either direction and the state it keeps
 * while open. Accessors expose the current choice, the errors last shown and the live input
 * widgets, while the private builders and refresh methods fill the dialog from that state.
 * Submitting goes through a static coroutine that refers to the form by a guarded pointer. Results
 * leave by signals, and the inventory screen listens to stockChanged to redraw its figures.
 */
#pragma once

#include "features/inventory/application/manual_stock_change.h"
#include "features/inventory/presentation/inventory_screens_services.h"
#include "features/products/domain/product.h"
#include "shared/widgets/kit_dialog.h"

#include <QPointer>

#include <optional>

// The class holds and returns these widgets only as pointers, so forward declarations are enough
// here; code that calls into them has to include the Qt headers itself.
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace norvale {

class StockImageLinkSection;

// Records stock that was damaged, expired or lost, or stock added, for a product chosen from the
// whole catalogue. A decrease is capped by the product's stock as stored when it is recorded and
// carries "expired" or "damage"; an increase carries its cost and the reason code of its text.
class DamageSpoilageForm : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kChooseProduct = QStringLiteral("اختار المنتج");
    static inline const QString kNotRecorded = QStringLiteral("صار مشكلة وقت تسجيل الحركة");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");

    // One message per input, where an empty text stands for no error on that input.
    struct Errors {
        QString product;
        QString quantity;
        QString unitCost;
        QString reason;
        // A default-built struct gives false; one with only quantity filled gives true.
        bool any() const { return !(product.isEmpty() && quantity.isEmpty() && unitCost.isEmpty() && reason.isEmpty()); }
    };

    DamageSpoilageForm(const InventoryScreensServices &services, std::optional<Product> product = std::nullopt,
                       QWidget *parent = nullptr);

    void setIncrease(bool increase);
    bool isIncrease() const { return m_increase; }
    bool isSubmitting() const { return m_submitting; }
    // The references returned here point into the form, so they follow its changes and must not be
    // kept after it is deleted.
    const std::optional<Product> &selectedProduct() const { return m_selected; }
    const std::optional<QString> &selectedReason() const { return m_selectedReason; }
    const std::optional<QString> &linkedImage() const { return m_linkedImage; }
    const Errors &shownErrors() const { return m_errors; }

    QComboBox *productList() const { return m_products; }
    QLineEdit *quantityInput() const { return m_quantity; }
    QLineEdit *unitCostInput() const { return m_unitCost; }
    QPlainTextEdit *reasonInput() const { return m_reason; }
    QPushButton *submitButton() const { return m_submit; }
    QList<QPushButton *> reasonChips() const { return m_chips; }
    QLabel *titleText() const { return m_title; }

    void _submitForm();
    void _linkToProductImage();
    void _removeImageLink();

Q_SIGNALS:
    void submitFinished(bool recorded);
    // Carries the product id so that a listener can drop what it has cached for that one product.
    void stockChanged(const QString &productId);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *_buildHeader();
    QWidget *_buildMovementTypeSelector();
    QWidget *_buildProductSelector();
    QWidget *_buildQuantityInput();
    QWidget *_buildUnitCostInput();
    QWidget *_buildReasonInput();
    QWidget *_buildImageCaptureSection();
    QWidget *_buildActionButtons();
    void fillProducts();
    void refreshSections();
    void rebuildChips();
    void showErrors(const Errors &errors);
    void setSubmitting(bool submitting);
    // Static, with a QPointer in place of this, because the coroutine can still be suspended when
    // the form is closed and deleted. The request is passed by value so that the coroutine frame
    // owns its own copy across suspensions.
    static QCoro::Task<void> run(QPointer<DamageSpoilageForm> self, ManualStockChange::Request request);

    InventoryScreensServices m_services;
    bool m_increase = false;
    bool m_submitting = false;
    bool m_recorded = false;
    std::optional<Product> m_selected;
    std::optional<QString> m_selectedReason;
    std::optional<QString> m_linkedImage;
    QList<Product> m_list;
    Errors m_errors;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QRadioButton *m_outChoice = nullptr;
    QRadioButton *m_inChoice = nullptr;
    QComboBox *m_products = nullptr;
    QLabel *m_productError = nullptr;
    QLabel *m_quantityLabel = nullptr;
    QLineEdit *m_quantity = nullptr;
    QLabel *m_quantityError = nullptr;
    QWidget *m_unitCostSection = nullptr;
    QLineEdit *m_unitCost = nullptr;
    QLabel *m_unitCostError = nullptr;
    QWidget *m_chipHolder = nullptr;
    QList<QPushButton *> m_chips;
    QPlainTextEdit *m_reason = nullptr;
    QLabel *m_reasonError = nullptr;
    StockImageLinkSection *m_image = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace norvale
