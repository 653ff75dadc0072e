/*
 * Declares a dialog that works on its own copy of the variant list and hands back an extended one
 * through a callback. The selection lists drive the chips, and the private helpers redraw the form
 * after each change. The accessors expose the selections and controls, while the submitted result
 * travels through the callback alone.
 */
#pragma once

#include "features/products/domain/variant_entry_data.h"
#include "features/products/presentation/widgets/variant_entry_fields.h"

#include "shared/widgets/kit_dialog.h"
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace norvale {

class ChipFlowLayout;

// "إضافة متغيرات جماعية": sizes by colours with one set of values for every pair. Pairs the list
// already has are skipped; the new list goes to `onCreate` and the dialog closes.
class BulkVariantDialog : public KitDialog {
    Q_OBJECT
public:
    // Without a default retail price the field starts empty. The rate is copied in and stays the
    // same while the dialog is open.
    BulkVariantDialog(QList<VariantEntryData> current, std::optional<double> defaultRetailPrice,
                      ExchangeRateReading rate, std::function<void(QList<VariantEntryData>)> onCreate,
                      QWidget *parent = nullptr);

    const QStringList &selectedSizes() const { return m_sizes; }
    const QStringList &selectedColors() const { return m_colors; }
    const QStringList &customSizes() const { return m_customSizes; }
    const QStringList &customColors() const { return m_customColors; }

    // Selects the value or, if it is already selected, removes it, then redraws the chips.
    void toggleSize(const QString &size);
    void toggleColor(const QString &color);
    // The chip of a size or colour, or null.
    QPushButton *sizeChip(const QString &size) const;
    QPushButton *colorChip(const QString &color) const;
    QLineEdit *customSizeField() const { return m_sizeField; }
    QLineEdit *customColorField() const { return m_colorField; }
    QPushButton *addSizeButton() const { return m_addSize; }
    QPushButton *addColorButton() const { return m_addColor; }
    QLabel *countLabel() const { return m_count; }
    QComboBox *currencyBox() const { return m_currencyBox; }
    QLabel *rateLabel() const { return m_rateLine; }
    QLineEdit *quantityField() const { return m_quantity; }
    QLineEdit *costField() const { return m_cost; }
    QLineEdit *retailField() const { return m_retail; }
    QLineEdit *wholesaleField() const { return m_wholesale; }
    QLineEdit *vipField() const { return m_vip; }
    QPushButton *createButton() const { return m_create; }

private:
    void create();
    void addCustom(QLineEdit *field, const QStringList &presets, QStringList &custom, QStringList &selected);
    void rebuildChips();
    void refresh();

    // The rows as they were on opening; the dialog does not change them.
    QList<VariantEntryData> m_current;
    ExchangeRateReading m_rate;
    std::function<void(QList<VariantEntryData>)> m_onCreate;
    // Values outside the presets that have a chip, whether selected or not.
    QStringList m_customSizes;
    QStringList m_customColors;
    // The selected values, presets and custom ones together, in the order they were picked.
    QStringList m_sizes;
    QStringList m_colors;
    // Matches the first entry of the currency box, which is the one shown at the start.
    QString m_currency = QStringLiteral("IQD");
    QWidget *m_sizeChips;
    QWidget *m_colorChips;
    QLineEdit *m_sizeField;
    QLineEdit *m_colorField;
    QPushButton *m_addSize;
    QPushButton *m_addColor;
    QLabel *m_count;
    QComboBox *m_currencyBox;
    QLabel *m_rateLine;
    // Filled in by the helper that builds the cost field; refresh needs it to be set.
    QLabel *m_costSuffix = nullptr;
    QLineEdit *m_quantity;
    QLineEdit *m_cost;
    QLineEdit *m_retail;
    QLineEdit *m_wholesale;
    QLineEdit *m_vip;
    QPushButton *m_create;
};

} // namespace norvale
