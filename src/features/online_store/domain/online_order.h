#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/online_store/domain/customer_info.h"
#include "features/online_store/domain/order_item.h"
#include "features/online_store/domain/payment_method.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// Where an online order stands.
enum class OrderStatus { pending, accepted, preparing, ready, outForDelivery, delivered, cancelled };

// The stored text: "pending", "accepted", "preparing", "ready", "out_for_delivery", "delivered",
// "cancelled".
QString orderStatusValue(OrderStatus status);
QString orderStatusLabel(OrderStatus status);
QString orderStatusEmoji(OrderStatus status);
// The member whose stored text equals `text` exactly (letter case and spaces count); pending for
// any other text.
OrderStatus orderStatusFromValue(QStringView text);
// The forward moves the owner may choose, in the order offered (a new list on every call);
// cancelling is an operation of its own.
QList<OrderStatus> nextStatuses(OrderStatus status);

// The fields copyWith may replace; every other field is copied unchanged.
struct OnlineOrderChanges {
    std::optional<QString> id;
    std::optional<int> orderNumber;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> updatedAt;
};

// An order placed in the shop's public online store: the cloud's shops/{shopId}/online_orders/{id}
// (toMap, fromFirestore) and the local form of the boxes "pending_online_orders" and
// "online_orders" (toLocalStorageMap, fromMap). The booking flags of the document
// ("cashMovementRecorded", "loyaltyPointsAwarded") are not fields of the record: they are read
// from the raw document just before booking.
struct OnlineOrder {
    // The document id; never a key of either form (the local boxes carry it in their keys).
    QString id;
    QString shopId;
    // The shop's running number; 0 until the cloud document exists.
    int orderNumber = 0;
    CustomerInfo customer;
    QList<OrderItem> items;
    OrderStatus status = OrderStatus::pending;
    PaymentMethod paymentMethod = PaymentMethod::cashOnDelivery;
    // Every amount is in `currency`.
    double subtotal = 0;
    double deliveryFee = 0;
    double discount = 0;
    // The product-level discounts summed; 0 when none.
    double itemDiscountTotal = 0;
    double total = 0;
    QString currency = QStringLiteral("IQD");
    Timestamp createdAt;
    Timestamp updatedAt;
    std::optional<Timestamp> estimatedDelivery;
    std::optional<Timestamp> deliveredAt;
    std::optional<QString> cancellationReason;
    std::optional<QString> shopNotes;
    // The cost of goods booked at acceptance, in dinars; 0 while not booked.
    double costInPrimaryCurrency = 0;
    QString source = QStringLiteral("web");
    // The buyer's account; the empty text when absent.
    QString createdBy;
    std::optional<QString> clientId;
    // The buyer-side key made once at checkout and kept across retries: the document's id.
    std::optional<QString> clientOrderId;
    // The rate the order was priced at, as stored under "exchangeRateUsed" (its "usdToIqdRate");
    // absent on orders that carry none.
    std::optional<QVariantMap> exchangeRateUsed;

    // The day the order counts for: its delivery, else its creation.
    Timestamp effectiveDate() const { return deliveredAt.value_or(createdAt); }
    bool isUsd() const { return currency.compare(u"USD", Qt::CaseInsensitive) == 0; }
    // Dinars per dollar stored with the order, when it has a usable one.
    std::optional<double> usdToIqdRate() const;

    // The cloud document: dates as cloud timestamps to the microsecond; "itemDiscountTotal" and
    // "costInPrimaryCurrency" only above 0, the optional fields only when set.
    QVariantMap toMap() const;
    // The same keys, the dates as ISO-8601 UTC text ("…T09:30:00.123Z", with three more digits
    // when the microseconds are not zero).
    QVariantMap toLocalStorageMap() const;
    // Reads either form. "createdAt" and "updatedAt" absent or unreadable read as the clock's now;
    // an unknown status reads pending, an unknown payment cash on delivery. A value of the wrong
    // type throws FormatError.
    static OnlineOrder fromMap(const QVariantMap &map, const QString &id, const Clock &clock = Clock::system());
    // Throws FormatError "Missing data for OrderId: <id>" for a document without data.
    static OnlineOrder fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
    OnlineOrder copyWith(const OnlineOrderChanges &changes) const;

    // A stored date in any shape the two forms and the cloud hand over: a cloud timestamp, a
    // date-time, an integer of milliseconds since the epoch, ISO-8601 text. Nothing for anything
    // else, text that does not parse included; never throws.
    static std::optional<Timestamp> _parseTimestamp(const QVariant &value);
    // The local form's text of an instant.
    static QString localDateText(const Timestamp &at);

    friend bool operator==(const OnlineOrder &, const OnlineOrder &) = default;
};

} // namespace norvale
