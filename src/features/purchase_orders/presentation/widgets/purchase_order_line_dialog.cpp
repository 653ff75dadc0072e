/*
 * Asks for the quantity and cost price of one product and keeps the result in m_entry when
 * accepted. Dinar and dollar inputs exist side by side with one visible; typing in either rewrites
 * the other through the exchange rate. The dialog tracks two currencies: the one shown and the one
 * last typed in. Submitting reads the typed one, so switching the display does not swap an exact
 * figure for a rounded one.
 */
#include "features/purchase_orders/presentation/widgets/purchase_order_line_dialog.h"

#include "features/products/presentation/widgets/compact_currency_selector.h"
#include "shared/utils/input_validation_service.h"
#include "shared/utils/number_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Text that is not a number counts as 0.
double numberIn(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

QLabel *errorLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setStyleSheet(u"color:#B71C1C; font-size:12px;"_s);
    label->setWordWrap(true);
    // Hidden until submit finds something to report.
    label->hide();
    return label;
}

// A price box with its fixed prefix ("د.ع " or "$ ") before the digits.
QWidget *priceRow(const QString &prefix, QLineEdit *edit, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *mark = new QLabel(prefix, row);
    mark->setStyleSheet(u"color:#424242; font-weight:bold;"_s);
    line->addWidget(mark);
    line->addWidget(edit, 1);
    return row;
}

} // namespace

// Any currency other than USD is taken as IQD. A rate that is not above 0 is replaced by 1500,
// which keeps the divisions by m_rate away from zero. The typed currency starts as the shown one,
// so submitting untouched fields reads a definite field.
PurchaseOrderLineDialog::PurchaseOrderLineDialog(const Product &product, QString currency, double rate, bool ownRate,
                                                 std::function<void(const QString &)> onCurrency, QWidget *parent)
    : KitDialog(u"إضافة: "_s + product.name, parent), m_currency(currency == u"USD"_s ? u"USD"_s : u"IQD"_s),
      m_rate(rate > 0 ? rate : 1500), m_typedCurrency(m_currency), m_onCurrency(std::move(onCurrency))
{
    setObjectName(u"purchaseOrderLineDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(340);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(8);
    if (product.brand && !product.brand->trimmed().isEmpty()) {
        auto *brand = new QLabel(u"🏭 "_s + *product.brand, this);
        brand->setObjectName(u"purchaseOrderLineBrand"_s);
        brand->setStyleSheet(u"color:#616161;"_s);
        column->addWidget(brand);
    }

    column->addWidget(new QLabel(u"الكمية"_s, this));
    m_quantity = new QLineEdit(u"1"_s, this);
    m_quantity->setObjectName(u"purchaseOrderLineQuantity"_s);
    m_quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_quantity);
    m_quantityError = errorLabel(this);
    column->addWidget(m_quantityError);

    auto *currencyRow = new QHBoxLayout;
    currencyRow->addWidget(new QLabel(u"العملة: "_s, this));
    m_selector = new CompactCurrencySelector(m_currency, [this](const QString &code) { setCurrency(code); }, this);
    currencyRow->addWidget(m_selector);
    currencyRow->addStretch();
    column->addLayout(currencyRow);

    m_priceLabel = new QLabel(this);
    column->addWidget(m_priceLabel);
    m_dinar = new QLineEdit(u"0.00"_s, this);
    m_dinar->setObjectName(u"purchaseOrderLineDinars"_s);
    m_dollar = new QLineEdit(u"0.00"_s, this);
    m_dollar->setObjectName(u"purchaseOrderLineDollars"_s);
    m_dinarRow = priceRow(u"د.ع "_s, m_dinar, this);
    m_dollarRow = priceRow(u"$ "_s, m_dollar, this);
    column->addWidget(m_dinarRow);
    column->addWidget(m_dollarRow);
    m_priceError = errorLabel(this);
    column->addWidget(m_priceError);
    m_rateNotice = new QLabel(kNoOwnRate, this);
    m_rateNotice->setObjectName(u"purchaseOrderLineRateNotice"_s);
    m_rateNotice->setWordWrap(true);
    m_rateNotice->setStyleSheet(u"color:#BF360C; font-size:12px;"_s);
    m_rateNotice->setVisible(false);
    // Kept on the label so that showCurrency can decide on each switch whether the notice applies.
    m_rateNotice->setProperty("ownRate", ownRate);
    column->addWidget(m_rateNotice);
    // Only a typed change moves the other text: a text set from here is never taken for typing.
    connect(m_dinar, &QLineEdit::textEdited, this, &PurchaseOrderLineDialog::typedDinars);
    connect(m_dollar, &QLineEdit::textEdited, this, &PurchaseOrderLineDialog::typedDollars);

    auto *buttons = new QHBoxLayout;
    m_add = new QPushButton(u"إضافة"_s, this);
    m_add->setObjectName(u"purchaseOrderLineAdd"_s);
    m_add->setDefault(true);
    m_add->setStyleSheet(u"QPushButton { background:#1565C0; color:white; border-radius:8px; padding:8px 18px; }"_s);
    m_back = new QPushButton(u"ارجع"_s, this);
    m_back->setObjectName(u"purchaseOrderLineBack"_s);
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &PurchaseOrderLineDialog::submit);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come last: it sets the price caption and the visibility of widgets created above.
    showCurrency();
}

// The visible input, used for focus; it can differ from the one submit reads.
QLineEdit *PurchaseOrderLineDialog::priceField() const
{
    return m_currency == u"USD"_s ? m_dollar : m_dinar;
}

// At a rate of 1500, typing 3000 puts 2.00 in the dollar field, and text that is not a number puts
// 0.00 there.
void PurchaseOrderLineDialog::typedDinars(const QString &text)
{
    m_typedCurrency = u"IQD"_s;
    m_dollar->setText(number_text::fixed(numberIn(text) / m_rate, 2));
}

// The reverse direction: typing 2.5 at a rate of 1500 gives 3750.00 dinars.
void PurchaseOrderLineDialog::typedDollars(const QString &text)
{
    m_typedCurrency = u"USD"_s;
    m_dinar->setText(number_text::fixed(numberIn(text) * m_rate, 2));
}

// Runs when the selector reports a choice. The callback is told the currency even when it is the
// same as before, while focus moves only on a real change.
void PurchaseOrderLineDialog::setCurrency(const QString &code)
{
    const QString chosen = code == u"USD"_s ? u"USD"_s : u"IQD"_s;
    // Compared before m_currency is overwritten, since afterwards the two would be equal.
    const bool changed = chosen != m_currency;
    m_currency = chosen;
    // The texts stay as they are: the one typed keeps its figure, the other stays derived from it.
    showCurrency();
    if (m_onCurrency)
        m_onCurrency(chosen);
    // Comes after showCurrency, which has made the chosen input's row visible.
    if (changed)
        priceField()->setFocus();
}

// Brings the selector, caption, rows and notice in line with m_currency. The rate notice needs
// both dollars and a missing own rate. A price error from an earlier attempt is cleared, and the
// next submit checks again.
void PurchaseOrderLineDialog::showCurrency()
{
    const bool dollars = m_currency == u"USD"_s;
    m_selector->setSelectedCode(m_currency);
    m_priceLabel->setText(dollars ? u"سعر الكلفة (دولار)"_s : u"سعر الكلفة (دينار)"_s);
    m_dinarRow->setVisible(!dollars);
    m_dollarRow->setVisible(dollars);
    m_rateNotice->setVisible(dollars && !m_rateNotice->property("ownRate").toBool());
    m_priceError->hide();
}

// Checks both fields before returning, so the user sees both errors at once. On failure the dialog
// stays open and m_entry is untouched.
void PurchaseOrderLineDialog::submit()
{
    const ValidationResult quantity = InputValidationService::validateQuantity(m_quantity->text());
    // Reads the field last typed in, even if it is now hidden. At a rate of 1500, 1000 typed
    // dinars show as 0.67 dollars; after a switch to dollars the entry still holds 1000 dinars,
    // where converting 0.67 back would give 1005.
    QLineEdit *typedField = m_typedCurrency == u"USD"_s ? m_dollar : m_dinar;
    const ValidationResult price = InputValidationService::validatePrice(typedField->text());
    m_quantityError->setText(quantity.errorMessage.value_or(QString()));
    m_quantityError->setVisible(!quantity.isValid);
    m_priceError->setText(price.errorMessage.value_or(QString()));
    m_priceError->setVisible(!price.isValid);
    if (!quantity.isValid || !price.isValid)
        return;
    m_entry.quantity = int(quantity.value.toLongLong());
    m_entry.typed = price.value.toDouble();
    m_entry.typedCurrency = m_typedCurrency;
    // The other amount is calculated from the typed number at full precision and not read from its
    // field, which holds only two decimals.
    if (m_typedCurrency == u"USD"_s) {
        m_entry.dollars = m_entry.typed;
        m_entry.dinars = m_entry.typed * m_rate;
    } else {
        m_entry.dinars = m_entry.typed;
        m_entry.dollars = m_entry.typed / m_rate;
    }
    // Called after the entry is complete, so whoever reacts to the acceptance finds all its values
    // set.
    accept();
}

} // namespace norvale
