#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// Stored by name: "percentage", "fixedAmount".
enum class DiscountType { percentage, fixedAmount };

QString discountTypeName(DiscountType type);
// "DiscountType.percentage", "DiscountType.fixedAmount".
QString toString(DiscountType type);

// One discount: a percentage or a fixed amount, taken off one cart line or the whole cart. The
// shop's discounts are cloud documents of shops/{shopId}/settings (marked "_entityType"
// "discount") and are cached in the local box "discounts" in their JSON form; a sale keeps its
// cart-level discount in the same form.
// A plain value: copy-and-assign is its copy (the two lists of a copy are its own, so changing
// them never changes the discount they came from); == compares all fifteen fields, an absent list
// differing from an empty one.
struct Discount {
    QString id;
    QString label;
    DiscountType type = DiscountType::percentage;
    // The percentage (10 means 10 %) or the fixed amount in the line's or cart's currency.
    double value = 0;
    std::optional<QString> reason;
    // Typed at the till; matched without regard to case.
    std::optional<QString> promoCode;
    bool isCartLevel = false;
    // The least cart subtotal for which a cart-level discount holds.
    std::optional<double> minimumPurchase;
    // The most a percentage discount may take: from its line, or from the cart's dinar subtotal.
    std::optional<double> maximumDiscountValue;
    Timestamp createdAt;
    std::optional<Timestamp> expiresAt;
    QString shopId;
    // Carried and compared; nothing limits a discount by them yet.
    std::optional<QStringList> applicableCategories;
    std::optional<QStringList> applicableProductIds;
    bool isActive = true;

    // A discount made on the spot: id "disc_" and a fresh version-4 UUID, created now, active,
    // with no code, minimum, cap, expiry or lists.
    static Discount percentage(bool isCartLevel, QString label, std::optional<QString> reason, QString shopId,
                               double value, const Clock &clock = Clock::system());
    static Discount fixedAmount(bool isCartLevel, QString label, std::optional<QString> reason, QString shopId,
                                double value, const Clock &clock = Clock::system());

    // Every key always, null for what is absent; "type" by name; the two dates as timestamps of
    // microsecond precision.
    QVariantMap toJson() const;
    // Requires the texts "id", "label" and "shopId", a number "value", a "type" of "percentage" or
    // "fixedAmount", and "createdAt"; every optional field must be null or of its kind, list
    // elements text. A "createdAt" or "expiresAt" of no shape a date reader knows reads as the
    // clock's now (logged). Throws FormatError otherwise.
    static Discount fromJson(const QVariantMap &json, const Clock &clock = Clock::system());
    // The document's data read by fromJson (it must still carry a text "id"), with the document's
    // id. "Missing data for discount <id>" for a document without data.
    static Discount fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());

    // False when switched off or past its expiry; an item-level discount is then valid; a
    // cart-level one only when the subtotal reaches its minimum purchase.
    bool isValid(double subtotal, const Clock &clock = Clock::system()) const;
    // "5000.0 IQD" for a fixed amount, "10.0%" for a percentage.
    QString formattedValue(QStringView currency) const;

    // "Discount(id: d1, label: ..., type: DiscountType.percentage, ...)", every field in
    // declaration order, absent values as null.
    QString toString() const;

    friend bool operator==(const Discount &, const Discount &) = default;
};

size_t qHash(const Discount &discount, size_t seed = 0) noexcept;

} // namespace norvale
