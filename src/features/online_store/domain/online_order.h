#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// Where an online order stands, stored by its bare name ("delivered").
enum class OrderStatus { pending, confirmed, preparing, shipped, delivered, cancelled, returned };

QString orderStatusToString(OrderStatus status);
// The status whose stored name equals the text; none for any other text.
std::optional<OrderStatus> orderStatusFromString(QStringView text);

// An order of the shop's online store: the cloud's shops/{shopId}/online_orders/{id} and the
// local box "online_orders". Only the fields the cash dashboard reads are typed; the rest of the
// record is carried along untouched in `data`, so storing an order read here loses nothing.
struct OnlineOrder {
    QString id;
    QString shopId;
    QString orderNumber;
    // A status this build does not know reads as none and matches no filter.
    std::optional<OrderStatus> status;
    // The order's grand total, in `currency`.
    double total = 0;
    QString currency = QStringLiteral("IQD");
    Timestamp createdAt;
    // Absent until the order is delivered.
    std::optional<Timestamp> deliveredAt;
    QVariantMap data;

    // The day the order counts for: its delivery, else its creation.
    Timestamp effectiveDate() const { return deliveredAt.value_or(createdAt); }
    bool isUsd() const { return currency.compare(u"USD", Qt::CaseInsensitive) == 0; }

    // The record with the typed fields written over `data`; the id is included.
    QVariantMap toMap() const;
    // An unreadable "createdAt" reads as the clock's now, an unreadable "deliveredAt" as none,
    // a total that is no number as 0.
    static OnlineOrder fromMap(const QVariantMap &map, const QString &id, const Clock &clock = Clock::system());
    static OnlineOrder fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
};

} // namespace norvale
