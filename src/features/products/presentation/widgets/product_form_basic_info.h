#pragma once

#include "features/brands/domain/brand.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace norvale {

class ProductFormTextField;
class SmartCategorySelector;
class TextController;
class ValidatedTextField;

// The form's first card, "المعلومات الأساسية": the name, the category and brand pickers, the
// barcode (read-only for a product with variants, whose variants carry their own codes) and the
// unit, which the sale unit follows until the user gives it a value of its own.
class ProductFormBasicInfo : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        TextController *name = nullptr;
        TextController *brandText = nullptr;
        TextController *barcode = nullptr;
        TextController *unit = nullptr;
        TextController *saleUnit = nullptr;
        std::optional<QString> selectedCategory;
        std::function<void(std::optional<QString>)> onCategoryChanged;
        QStringList categoryNames;
        std::optional<QString> selectedBrandId;
        std::function<void(std::optional<QString>)> onBrandChanged;
        QList<Brand> brands;
        std::function<void()> onGenerateBarcode;
        std::function<void()> onScanBarcode;
        bool hasVariants = false;
    };

    explicit ProductFormBasicInfo(Inputs inputs, QWidget *parent = nullptr);

    // The twelve units the unit picker offers, in its order.
    static const QStringList &units();
    // What a barcode field keeps of a typed or pasted text.
    static QString filterBarcode(const QString &text);
    // The brand picker's shown choice for a brand id: the first brand carrying it, else the typed
    // brand text while no id is chosen.
    static std::optional<QString> brandSelection(const std::optional<QString> &brandId, const QList<Brand> &brands,
                                                 const QString &brandText);
    // The unit chosen: the unit takes it, and the sale unit too while it was empty or followed
    // the old unit.
    static void applyUnit(TextController &unit, TextController &saleUnit, const std::optional<QString> &chosen);

    ValidatedTextField *nameField() const { return m_name; }
    SmartCategorySelector *categorySelector() const { return m_category; }
    SmartCategorySelector *brandSelector() const { return m_brand; }
    SmartCategorySelector *unitSelector() const { return m_unit; }
    ProductFormTextField *barcodeField() const { return m_barcode; }

private:
    Inputs m_inputs;
    ValidatedTextField *m_name;
    SmartCategorySelector *m_category;
    SmartCategorySelector *m_brand;
    SmartCategorySelector *m_unit;
    ProductFormTextField *m_barcode;
};

} // namespace norvale
