#pragma once

#include "core/base/timestamp.h"
#include "features/inventory/domain/bulk_adjust_reason_code.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"
#include "features/suppliers/domain/supplier.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QValidator;
class QVBoxLayout;

namespace norvale {

class TextController;

// The products a card's drop-down offers, one entry per product in list order (two of one name
// are two entries), each standing for its id. One model serves every card of the screen, so a
// large catalogue is listed once, not once per card.
class AdjustProductListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setProducts(QList<Product> products);
    const QList<Product> &products() const { return m_products; }
    // The entry of the product with this id; -1 when there is none.
    int rowOfId(const QString &id) const;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Product> m_products;
    QHash<QString, int> m_rows;
};

// One row of the bulk stock adjustment on a narrow window. It shows the values it is given and
// hands every change back; the screen writes the change into the row and hands the card its new
// values. Its own are only its four text inputs and whether "المزيد" is open. Every drop-down
// stands for ids, so two products of one name are two entries.
class MobileInventoryAdjustCard : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        int index = 0;
        std::optional<QString> productName;
        int currentStock = 0;
        int quantity = 0;
        QString adjustmentType = QStringLiteral("زيادة");
        std::optional<double> costPrice;
        std::optional<QString> supplierId;
        std::optional<QString> supplierName;
        std::optional<double> paidAmount;
        std::optional<QString> reason;
        BulkAdjustReasonCode reasonCode = BulkAdjustReasonCode::purchase;
        std::optional<QString> notes;
        QString currency = QStringLiteral("IQD");
        // The screen's products as the drop-down lists them; the card makes its own without one.
        AdjustProductListModel *products = nullptr;
        QList<Supplier> suppliers;
        std::optional<Product> selectedProduct;
        std::optional<ProductVariant> selectedVariant;
        QList<ProductVariant> variants;
        bool expiryTrackingEnabled = false;
        std::optional<Timestamp> expiryDate;
    };
    struct Reactions {
        std::function<void(const Product &)> onProductChanged;
        std::function<void(const std::optional<ProductVariant> &)> onVariantChanged;
        std::function<void(int)> onQuantityChanged;
        std::function<void(const QString &)> onTypeChanged;
        std::function<void(std::optional<double>)> onCostChanged;
        std::function<void(const std::optional<Supplier> &)> onSupplierChanged;
        std::function<void(std::optional<double>)> onPaidAmountChanged;
        std::function<void(const std::optional<QString> &)> onReasonChanged;
        std::function<void(BulkAdjustReasonCode)> onReasonCodeChanged;
        std::function<void(const QString &)> onNotesChanged;
        std::function<void()> onRemove;
        std::function<void(const std::optional<Timestamp> &)> onExpiryDateChanged;
    };

    static inline const QString kNoSupplier = QStringLiteral("-- بدون مورد --");
    static inline const QString kNeedsVariant = QStringLiteral("يجب اختيار متغير لهذا المنتج");
    static inline const QString kNoExpiry = QStringLiteral("بدون تاريخ — يتبع تاريخ المنتج");
    static inline const QString kMore = QStringLiteral("المزيد");
    static inline const QString kLess = QStringLiteral("إخفاء المزيد");
    // The free reason, kept as the row's note beside its reason code.
    static const QStringList &reasons();

    MobileInventoryAdjustCard(Inputs inputs, Reactions reactions, QWidget *parent = nullptr);
    ~MobileInventoryAdjustCard() override;

    // The screen's redraw: every control but the text inputs follows; with `texts` the text inputs
    // take the row's values too (a change made outside the card, such as a currency switch).
    void setInputs(Inputs inputs, bool texts = false);
    const Inputs &inputs() const { return m_inputs; }

    bool showMore() const { return m_showMore; }
    void setShowMore(bool open);

    QLabel *indexBadge() const { return m_badge; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *stockChip() const { return m_stockChip; }
    QToolButton *removeButton() const { return m_remove; }
    QComboBox *productBox() const { return m_product; }
    QWidget *variantPart() const { return m_variantPart; }
    QLabel *variantWarning() const { return m_variantWarning; }
    QComboBox *variantBox() const { return m_variant; }
    QPushButton *increaseButton() const { return m_increase; }
    QPushButton *decreaseButton() const { return m_decrease; }
    QLineEdit *quantityField() const { return m_quantity; }
    QWidget *costSupplierPart() const { return m_costSupplierPart; }
    QLineEdit *costField() const { return m_cost; }
    QComboBox *supplierBox() const { return m_supplier; }
    QWidget *expiryPart() const { return m_expiryPart; }
    QPushButton *expiryButton() const { return m_expiry; }
    QToolButton *expiryClear() const { return m_expiryClear; }
    QComboBox *reasonCodeBox() const { return m_reasonCode; }
    QComboBox *reasonBox() const { return m_reason; }
    QPushButton *moreToggle() const { return m_moreToggle; }
    QWidget *morePart() const { return m_morePart; }
    QLineEdit *paidField() const { return m_paid; }
    QPlainTextEdit *notesField() const { return m_notes; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshTitle();
    QComboBox *_buildProductDropdown(QVBoxLayout *into);
    QComboBox *_buildSupplierDropdown(QVBoxLayout *into);
    QComboBox *_buildReasonDropdown(QVBoxLayout *into);
    QLineEdit *_buildTextField(QVBoxLayout *into, const QString &icon, const QString &label, TextController *holder,
                               std::function<void(const QString &)> onChange, QValidator *filter, bool numeric);
    QComboBox *dropdown(QVBoxLayout *into, const QString &label, const QString &hint);
    void fillProducts();
    void fillVariants();
    void fillSuppliers();
    void fillReasons();
    void fillTexts();
    void refresh();
    void pickExpiry();

    Inputs m_inputs;
    Reactions m_reactions;
    AdjustProductListModel *m_ownProducts = nullptr;
    bool m_showMore = false;
    bool m_fillingTexts = false;
    TextController *_quantityController;
    TextController *_costController;
    TextController *_paidController;
    TextController *_notesController;

    QLabel *m_badge = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_stockChip = nullptr;
    QToolButton *m_remove = nullptr;
    QComboBox *m_product = nullptr;
    QWidget *m_variantPart = nullptr;
    QLabel *m_variantWarning = nullptr;
    QComboBox *m_variant = nullptr;
    QPushButton *m_increase = nullptr;
    QPushButton *m_decrease = nullptr;
    QLineEdit *m_quantity = nullptr;
    QWidget *m_costSupplierPart = nullptr;
    QLabel *m_costLabel = nullptr;
    QLineEdit *m_cost = nullptr;
    QComboBox *m_supplier = nullptr;
    QWidget *m_expiryPart = nullptr;
    QPushButton *m_expiry = nullptr;
    QToolButton *m_expiryClear = nullptr;
    QComboBox *m_reasonCode = nullptr;
    QComboBox *m_reason = nullptr;
    QPushButton *m_moreToggle = nullptr;
    QWidget *m_morePart = nullptr;
    QWidget *m_paidPart = nullptr;
    QLineEdit *m_paid = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};

} // namespace norvale
