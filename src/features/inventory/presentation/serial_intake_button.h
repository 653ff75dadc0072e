#pragma once

#include "features/inventory/presentation/serial_intake_dialog.h"
#include "features/products/domain/product.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace norvale {

class Clock;
class CurrentShopSource;
class SerialNumberRepository;

// The full-width "إضافة أرقام تسلسلية (IMEI)" button of a product: shown only while the shop
// tracks batches and serial numbers and the product tracks its serials, taking no room otherwise.
// It opens the intake dialog and tells how many numbers went into stock.
class SerialIntakeButton : public QWidget {
    Q_OBJECT
public:
    static inline const QString kLabel = QStringLiteral("إضافة أرقام تسلسلية (IMEI)");

    SerialIntakeButton(CurrentShopSource *shop, Product product, std::shared_ptr<SerialNumberRepository> serials,
                       QWidget *parent = nullptr, Clock *clock = nullptr);

    QPushButton *button() const { return m_button; }
    // The intake dialog while it is open.
    SerialIntakeDialog *dialog() const { return m_dialog; }

    void _openIntake();

Q_SIGNALS:
    // After a save, with how many numbers were added.
    void serialsAdded(int count);

private:
    void refresh();

    QPointer<CurrentShopSource> m_shop;
    Product m_product;
    std::shared_ptr<SerialNumberRepository> m_serials;
    Clock *m_clock;
    QPushButton *m_button;
    QPointer<SerialIntakeDialog> m_dialog;
};

} // namespace norvale
