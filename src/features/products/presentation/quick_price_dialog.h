#pragma once

#include "features/products/application/pending_product_edit.h"
#include "features/products/domain/product.h"

#include "shared/widgets/kit_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

// The quick editor of a product's retail, wholesale and VIP prices. "حفظ" asks the screen to save
// (saveRequested); the screen closes the dialog after a save and leaves it open after a failure.
class QuickPriceDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تعديل سريع للأسعار");

    explicit QuickPriceDialog(const Product &product, QWidget *parent = nullptr);

    const Product &product() const { return m_product; }
    // The three prices as typed now.
    QuickPriceEdit edit() const;
    QLineEdit *field(const QString &tier) const;
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *errorLabel() const { return m_error; }
    void showError(const QString &message);
    void setBusy(bool busy);

Q_SIGNALS:
    void saveRequested();

private:
    Product m_product;
    QuickPriceEdit m_initial;
    QLineEdit *m_retail;
    QLineEdit *m_wholesale;
    QLineEdit *m_vip;
    QLabel *m_error;
    QPushButton *m_save;
    QPushButton *m_cancel;
};

} // namespace norvale
