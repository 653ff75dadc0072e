#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

class CurrentShopSource;
class FeatureGate;
class ProductFormPriceField;
class TextController;
class UnitConversionSection;

// The form's "التسعير" card: the cost (in the form's cost currency, locked once the product
// exists), the sale, VIP and wholesale prices in dinars, and the unit block. A product with
// variants has its prices on its variants, so a purple card pointing to them stands instead.
// Whether the cost shows is the host's to say: only those the catalogue lets type a cost see it.
class ProductFormPricingSection : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        bool hasVariants = false;
        bool editing = false;
        // The product edited; absent while a new one is added (or before its first save).
        std::optional<QString> productId;
        TextController *salePrice = nullptr;
        TextController *wholesalePrice = nullptr;
        TextController *vipPrice = nullptr;
        TextController *costIqd = nullptr;
        TextController *costUsd = nullptr;
        TextController *purchaseUnit = nullptr;
        TextController *saleUnit = nullptr;
        TextController *conversionFactor = nullptr;
        QString costCurrency = QStringLiteral("IQD");
        std::function<void()> onChanged;
        // The catalogue's cost rule for the signed-in user, resolved by the host.
        bool canTypeCost = false;
        CurrentShopSource *shop = nullptr;
        // Opens the variant manager for the product and the shop id; the shell's placeholder
        // page when none is given.
        std::function<void(const QString &productId, const QString &shopId)> openVariantManager;
    };

    explicit ProductFormPricingSection(Inputs inputs, QWidget *parent = nullptr);

    // The cost field, as the cost currency and the mode make it; null when the user may not
    // type a cost, or for a product with variants.
    QWidget *costField() const { return m_cost; }
    QLineEdit *costEdit() const { return m_costEdit; }
    QLabel *costLabel() const { return m_costLabel; }
    ProductFormPriceField *salePriceField() const { return m_sale; }
    ProductFormPriceField *vipPriceField() const { return m_vip; }
    FeatureGate *wholesaleGate() const { return m_wholesaleGate; }
    FeatureGate *unitGate() const { return m_unitGate; }
    UnitConversionSection *unitSection() const { return m_units; }
    // The button of the variant card; null without a stored product.
    QPushButton *manageVariantsButton() const { return m_manage; }

    static QString costLabelFor(const QString &currency);

private:
    QWidget *_buildVariantPricingInfo();
    QWidget *_buildDynamicCostField();
    void openVariants();

    Inputs m_inputs;
    QWidget *m_cost = nullptr;
    QLineEdit *m_costEdit = nullptr;
    QLabel *m_costLabel = nullptr;
    ProductFormPriceField *m_sale = nullptr;
    ProductFormPriceField *m_vip = nullptr;
    FeatureGate *m_wholesaleGate = nullptr;
    FeatureGate *m_unitGate = nullptr;
    UnitConversionSection *m_units = nullptr;
    QPushButton *m_manage = nullptr;
};

} // namespace norvale
