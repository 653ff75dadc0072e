#pragma once

#include "features/products/domain/product.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "shared/widgets/kit_dialog.h"

#include <functional>
#include <memory>


namespace norvale {

class CurrentShopSource;
class SerialNumberRepository;

// The full-width "إضافة أرقام تسلسلية (IMEI)" button of a product: shown only while the shop
// tracks batches and serial numbers and the product tracks its serials, taking no room otherwise.
// It opens a dialog that takes one serial number a line and adds them to the stock.
class SerialIntakeButton : public QWidget {
    Q_OBJECT
public:
    static inline const QString kLabel = QStringLiteral("إضافة أرقام تسلسلية (IMEI)");

    SerialIntakeButton(CurrentShopSource *shop, Product product, std::shared_ptr<SerialNumberRepository> serials,
                       QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    // The intake dialog while it is open.
    KitDialog *dialog() const { return m_dialog; }
    QPlainTextEdit *numbersField() const { return m_numbers; }
    QPushButton *saveButton() const { return m_save; }

    // The numbers typed, one a line, blanks and repeats left out, in order.
    static QStringList numbersOf(const QString &text);

    void openIntake();

Q_SIGNALS:
    // After a save, with how many numbers were added.
    void serialsAdded(int count);

private:
    void refresh();
    void save();

    QPointer<CurrentShopSource> m_shop;
    Product m_product;
    std::shared_ptr<SerialNumberRepository> m_serials;
    QPushButton *m_button;
    QPointer<KitDialog> m_dialog;
    QPointer<QPlainTextEdit> m_numbers;
    QPointer<QPushButton> m_save;
    bool m_saving = false;
};

} // namespace norvale
