#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// Where one serial-tracked unit stands. Stored by its name ("inStock", "sold", ...).
enum class SerialStatus { inStock, reserved, sold, returned, defective, inRepair };

QString serialStatusName(SerialStatus status);
// The status whose stored text equals `text` exactly (case included); inStock for anything else.
SerialStatus serialStatusFromString(QStringView text);

// One unit of a product told apart by its serial or IMEI number: cloud document
// shops/{shopId}/serial_numbers/{id}, local box "serial_numbers" under <shopId>_<id>. A cart line
// carries the serials chosen for it in their cloud form, so a serial read back from a line has no
// id. Dates keep microseconds.
struct SerialNumber {
    std::optional<QString> id;
    QString shopId;
    QString productId;
    QString serialNumber;
    SerialStatus status = SerialStatus::inStock;
    std::optional<QString> variantId;
    std::optional<Timestamp> purchaseDate;
    std::optional<QString> purchaseOrderId;
    std::optional<QString> supplierId;
    std::optional<double> purchaseCost;
    std::optional<Timestamp> saleDate;
    std::optional<QString> saleId;
    std::optional<QString> clientId;
    std::optional<double> salePrice;
    std::optional<Timestamp> warrantyStartDate;
    std::optional<Timestamp> warrantyEndDate;
    std::optional<int> warrantyMonths;
    std::optional<QString> warrantyNotes;
    std::optional<Timestamp> returnDate;
    std::optional<QString> returnId;
    std::optional<QString> returnReason;
    std::optional<QString> notes;
    Timestamp createdAt;
    Timestamp updatedAt;

    // The 23 keys, always all of them (null for what is absent), dates as timestamps; no "id".
    QVariantMap toFirestore() const;
    // The id is the given one, else the map's "id". The three texts read empty when absent, the
    // status inStock; any number reads where a number belongs (the months truncated); dates of
    // any stored shape, an unreadable one as absent, the creation and change times then as the
    // clock's now. A value of the wrong kind throws FormatError.
    static SerialNumber fromMap(const QVariantMap &map, const std::optional<QString> &id = std::nullopt,
                                const Clock &clock = Clock::system());

    friend bool operator==(const SerialNumber &, const SerialNumber &) = default;
};

} // namespace norvale
