/*
 * Describes a dialog that keeps the current size, colour and currency as plain strings beside its
 * widgets, while the numeric entries are held by their line edits alone. The state getters return
 * those strings, and the widget getters give direct access to the controls. The rate and the
 * callback are fixed at construction, and the finished row leaves only through the callback, since
 * the dialog keeps no copy of it.
 */
#pragma once

#include "features/products/domain/variant_entry_data.h"
#include "features/products/presentation/widgets/variant_entry_fields.h"

#include "shared/widgets/kit_dialog.h"

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace norvale {

// One variant typed by hand: size and colour (a preset or a typed one), the opening quantity, the
// cost in dinars or dollars, and the prices. Confirming hands the row to `onConfirm`, which
// answers whether it was taken; a refused row leaves the dialog open with its fields.
class VariantEntryDialog : public KitDialog {
    Q_OBJECT
public:
    // An empty `edited` means a new row, and only then is `defaultRetailPrice` used; an edited row
    // shows its own retail price.
    VariantEntryDialog(const std::optional<VariantEntryData> &edited, std::optional<double> defaultRetailPrice,
                       ExchangeRateReading rate, std::function<bool(const VariantEntryData &)> onConfirm,
                       QWidget *parent = nullptr);

    bool isEditing() const { return m_editing; }
    QString size() const { return m_size; }
    QString color() const { return m_color; }
    QString currency() const { return m_currency; }
    bool isCustomSize() const { return m_customSize; }
    bool isCustomColor() const { return m_customColor; }

    // These widgets belong to the dialog through Qt's parent chain, so callers must not delete
    // them or use them after it is gone. Setting a text or an index through them does not change
    // size(), color() or currency(), which follow user actions.
    QComboBox *sizeBox() const { return m_sizeBox; }
    QLineEdit *customSizeField() const { return m_sizeText; }
    QComboBox *colorBox() const { return m_colorBox; }
    QLineEdit *customColorField() const { return m_colorText; }
    QComboBox *currencyBox() const { return m_currencyBox; }
    QLineEdit *quantityField() const { return m_quantity; }
    QLineEdit *costField() const { return m_cost; }
    QLabel *costSuffix() const { return m_costSuffix; }
    QLabel *rateLabel() const { return m_rateLine; }
    QLineEdit *retailField() const { return m_retail; }
    QLineEdit *wholesaleField() const { return m_wholesale; }
    QLineEdit *vipField() const { return m_vip; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *backButton() const { return m_back; }

private:
    void confirm();
    void setCustomSize(bool on);
    void setCustomColor(bool on);
    void refreshCurrency();

    bool m_editing;
    // The rate line and the conversion in confirm() both use this one reading, so the user sees
    // the rate that is applied.
    ExchangeRateReading m_rate;
    std::function<bool(const VariantEntryData &)> m_onConfirm;
    QString m_size;
    QString m_color;
    QString m_currency;
    bool m_customSize = false;
    bool m_customColor = false;
    QComboBox *m_sizeBox;
    QWidget *m_sizeCustomRow;
    QLineEdit *m_sizeText;
    QComboBox *m_colorBox;
    QWidget *m_colorCustomRow;
    QLineEdit *m_colorText;
    QComboBox *m_currencyBox;
    QLineEdit *m_quantity;
    QLineEdit *m_cost;
    // Filled by numberField() through its out parameter.
    QLabel *m_costSuffix = nullptr;
    QLabel *m_rateLine;
    QLineEdit *m_retail;
    QLineEdit *m_wholesale;
    QLineEdit *m_vip;
    QPushButton *m_confirm;
    QPushButton *m_back;
};

} // namespace norvale
