#pragma once

#include "features/products/application/variant_form_rules.h"
#include "features/products/domain/product_variant.h"
#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace norvale {

class ProductVariantController;

// What the variant dialog saves through and checks against.
struct VariantFormServices {
    std::shared_ptr<ProductVariantController> controller;
    // Dinars per dollar, and whether it is the shop's own rate (else the fallback, marked).
    double usdRate = 1500;
    bool isShopRate = false;
    // The name of the shop's product that holds a barcode, if any.
    std::function<QCoro::Task<std::optional<QString>>(QString shopId, QString barcode)> productWithBarcode;
    // Milliseconds since the epoch, for the generated sku (the system clock when empty).
    std::function<qint64()> nowMillis;
};

// Adds or edits one variant of a product: its attributes, cost and cost currency, prices, opening
// stock, sku, barcode and active flag. Closes accepted once the save went through.
class VariantFormDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kFailed = QStringLiteral("فشلت العملية");

    VariantFormDialog(VariantFormServices services, QString shopId, QString productId, double defaultPrice,
                      std::optional<ProductVariant> variant, QWidget *parent = nullptr);
    ~VariantFormDialog() override;

    bool isEditing() const { return m_editing; }
    QLabel *heading() const { return m_heading; }
    QLineEdit *skuField() const { return m_sku; }
    QLineEdit *stockField() const { return m_stock; }
    QLineEdit *priceField() const { return m_price; }
    QLineEdit *wholesaleField() const { return m_wholesale; }
    QLineEdit *vipField() const { return m_vip; }
    QLineEdit *barcodeField() const { return m_barcode; }
    QLineEdit *costField() const { return m_cost; }
    QComboBox *currencyField() const { return m_currency; }
    QCheckBox *activeSwitch() const { return m_active; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *advancedToggle() const { return m_advancedToggle; }
    QPushButton *addRowButton() const { return m_addRow; }
    // The attribute rows' name and value fields, in order.
    QList<std::pair<QLineEdit *, QLineEdit *>> rowFields() const { return m_rowFields; }
    // The message shown at a field (empty when none), and the last message the dialog showed.
    QString fieldError(QLineEdit *field) const;
    const QString &lastMessage() const { return m_lastMessage; }
    bool isSaving() const { return m_saving; }
    // The variant the last save sent.
    const std::optional<ProductVariant> &savedVariant() const { return m_savedVariant; }

    void addRow(const QString &name, const QString &value);
    void removeRow(int index);
    void generateBarcode();
    void _saveVariant();

Q_SIGNALS:
    void saveFinished(bool saved);

private:
    QCoro::Task<void> save(VariantFormRules::Fields fields);
    VariantFormRules::Fields fields() const;
    bool validate();
    void rebuildRows();
    void showMessage(const QString &text, bool failure);
    void setSaving(bool saving);

    VariantFormServices m_services;
    QString m_shopId;
    QString m_productId;
    std::optional<ProductVariant> m_variant;
    bool m_editing;
    QList<VariantFormRules::Row> m_rows;
    QList<std::pair<QLineEdit *, QLineEdit *>> m_rowFields;
    QVBoxLayout *m_rowsLayout = nullptr;
    QWidget *m_rowsBox = nullptr;
    QLabel *m_heading = nullptr;
    QLineEdit *m_sku = nullptr;
    QLineEdit *m_stock = nullptr;
    QLineEdit *m_price = nullptr;
    QLineEdit *m_wholesale = nullptr;
    QLineEdit *m_vip = nullptr;
    QLineEdit *m_barcode = nullptr;
    QLineEdit *m_cost = nullptr;
    QComboBox *m_currency = nullptr;
    QCheckBox *m_active = nullptr;
    QWidget *m_advanced = nullptr;
    QPushButton *m_advancedToggle = nullptr;
    QPushButton *m_addRow = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_rateMark = nullptr;
    QString m_lastMessage;
    bool m_saving = false;
    std::optional<ProductVariant> m_savedVariant;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
