#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/inventory/domain/serial_status.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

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

    // What copyWith may replace; an absent entry keeps the old value, so nothing is cleared.
    struct Changes {
        std::optional<QString> id;
        std::optional<SerialStatus> status;
        std::optional<Timestamp> saleDate;
        std::optional<QString> saleId;
        std::optional<double> salePrice;
        std::optional<QString> clientId;
        std::optional<Timestamp> warrantyStartDate;
        std::optional<Timestamp> warrantyEndDate;
        std::optional<int> warrantyMonths;
        std::optional<Timestamp> updatedAt;
    };
    SerialNumber copyWith(const Changes &changes) const;

    // True while the warranty's end lies strictly ahead.
    bool isWarrantyValid(const Clock &clock = Clock::system()) const;
    // Whole 24-hour periods left before the end, the remainder dropped; 0 without an end or past it.
    int warrantyDaysRemaining(const Clock &clock = Clock::system()) const;

    // The sold copy: status sold, the sale's id, price and client (when given), the sale and the
    // warranty starting now, and for a warranty of 1 month or more its end at the Iraq midnight
    // that begins the end day (the day of the month kept, overflowing into the next month when the
    // end month is shorter). Months below 1 are stored as given and end nothing.
    SerialNumber markAsSold(const std::optional<QString> &clientId, const QString &saleId,
                            const std::optional<int> &warrantyMonths, double salePrice,
                            const Clock &clock = Clock::system()) const;

    // The 23 keys, always all of them (null for what is absent), dates as timestamps; no "id".
    QVariantMap toFirestore() const;
    // "id" first when there is one, then the same 23 keys with dates as ISO-8601 UTC text.
    QVariantMap toMap() const;
    // The id is the given one, else the map's "id". The three texts read empty when absent, the
    // status inStock; any number reads where a number belongs (the months truncated); dates of
    // any stored shape, an unreadable one as absent, the creation and change times then as the
    // clock's now. A value of the wrong kind throws FormatError.
    static SerialNumber fromMap(const QVariantMap &map, const std::optional<QString> &id = std::nullopt,
                                const Clock &clock = Clock::system());
    // The document's data with its id; a document without data throws FormatError.
    static SerialNumber fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());

    friend bool operator==(const SerialNumber &, const SerialNumber &) = default;
};

} // namespace norvale
