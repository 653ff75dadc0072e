#pragma once

#include <QString>
#include <QStringView>

namespace norvale {

// Where one serial-tracked unit stands. Stored by its name ("inStock", "sold", ...).
enum class SerialStatus { inStock, reserved, sold, returned, defective, inRepair };

QString serialStatusName(SerialStatus status);
// The status whose stored text equals `text` apart from letter case: a unit stored "Sold" by
// another client is sold, never offered again as in stock. inStock for any other text.
SerialStatus serialStatusFromString(QStringView text);
// The label the serial reports show.
QString serialStatusLabel(SerialStatus status);
// The display colour of the serial reports, 0xAARRGGBB.
quint32 serialStatusColor(SerialStatus status);
// "SerialStatus." followed by the value's name.
QString serialStatusText(SerialStatus status);

} // namespace norvale
