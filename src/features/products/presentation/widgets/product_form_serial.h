#pragma once

#include <QFrame>

#include <functional>
#include <optional>

class QCheckBox;

namespace norvale {

class WarrantyMonthsDropdown;

// Serial-number tracking of a device sold by IMEI, with the default warranty while it is on.
// The owner holds the flag and the months; switching reports the new value.
class ProductFormSerial : public QFrame {
    Q_OBJECT
public:
    ProductFormSerial(bool trackSerial, std::function<void(bool)> onTrackSerialChanged,
                      std::optional<int> defaultWarrantyMonths, std::function<void(std::optional<int>)> onWarrantyChanged,
                      QWidget *parent = nullptr);

    QCheckBox *trackSwitch() const { return m_switch; }
    // Null while tracking is off.
    QWidget *warrantyRow() const { return m_warrantyRow; }
    WarrantyMonthsDropdown *warrantyDropdown() const { return m_warranty; }

private:
    QCheckBox *m_switch;
    QWidget *m_warrantyRow = nullptr;
    WarrantyMonthsDropdown *m_warranty = nullptr;
};

} // namespace norvale
