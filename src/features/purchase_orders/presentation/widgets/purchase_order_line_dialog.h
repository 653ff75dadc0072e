#pragma once

#include "features/products/domain/product.h"

#include "shared/widgets/kit_dialog.h"

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

class CompactCurrencySelector;

// One order line's quantity and unit cost, in dinars or dollars. The figure the user typed is the
// one kept: the other currency's text is derived from it for show, and switching the currency
// back and forth shows the typed figure again as it was typed, never a rounded round trip.
class PurchaseOrderLineDialog final : public KitDialog {
    Q_OBJECT
public:
    struct Entry {
        int quantity = 0;
        // The figure typed and the currency it was typed in.
        double typed = 0;
        QString typedCurrency;
        // Both values unrounded, derived from the typed figure at the dialog's rate.
        double dinars = 0;
        double dollars = 0;
    };

    static inline const QString kNoOwnRate =
        QStringLiteral("ما محدد سعر صرف لمتجرك: الدولار محسوب على 1500 للعرض فقط، وطلب بالدولار ما ينحفظ قبل تحديده");

    // `currency` is the order's; `onCurrency` is told of each choice (the order follows it).
    // Without a rate of the shop's own (`ownRate` false) the dollar price says so beside it.
    PurchaseOrderLineDialog(const Product &product, QString currency, double rate, bool ownRate,
                            std::function<void(const QString &)> onCurrency, QWidget *parent = nullptr);

    QString currency() const { return m_currency; }
    void setCurrency(const QString &code);
    QLineEdit *quantityField() const { return m_quantity; }
    QLineEdit *dinarField() const { return m_dinar; }
    QLineEdit *dollarField() const { return m_dollar; }
    // The price field now shown: the dinar one for IQD, the dollar one for USD.
    QLineEdit *priceField() const;
    CompactCurrencySelector *currencySelector() const { return m_selector; }
    QLabel *quantityError() const { return m_quantityError; }
    QLabel *priceError() const { return m_priceError; }
    QLabel *rateNotice() const { return m_rateNotice; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *backButton() const { return m_back; }

    // What "إضافة" accepted; meaningful once the dialog is accepted.
    const Entry &entry() const { return m_entry; }
    // "إضافة": checks both fields, shows a refusal under its field, else accepts.
    void submit();

private:
    void typedDinars(const QString &text);
    void typedDollars(const QString &text);
    void showCurrency();

    QString m_currency;
    double m_rate;
    QString m_typedCurrency;
    std::function<void(const QString &)> m_onCurrency;
    QLineEdit *m_quantity;
    QLineEdit *m_dinar;
    QLineEdit *m_dollar;
    QWidget *m_dinarRow;
    QWidget *m_dollarRow;
    QLabel *m_priceLabel;
    QLabel *m_quantityError;
    QLabel *m_priceError;
    QLabel *m_rateNotice;
    CompactCurrencySelector *m_selector;
    QPushButton *m_add;
    QPushButton *m_back;
    Entry m_entry;
};

} // namespace norvale
