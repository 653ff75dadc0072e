#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/shop_setup/domain/business_type.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// The record of one shop, cloud document shops/{id}; the id is the owner's user id. Locally it
// lives in the box "shops" under the shop id (and, for an owner whose shop has another id, as a
// cross-reference copy under the owner's user id carrying "_shopId").
//
// Copy and assign it to change fields: a copy with one field changed is just a copy.
struct Shop {
    static inline const QString kCrossReferenceKey = QStringLiteral("_shopId");

    QString id;  // never stored inside the map or the document
    QString name;
    QString ownerId;
    QString primaryCurrency = QStringLiteral("IQD");
    BusinessType businessType = BusinessType::retail;
    Timestamp createdAt;
    std::optional<QString> address;
    std::optional<QString> phone1;
    std::optional<QString> phone2;
    std::optional<QString> email;
    std::optional<QString> taxNumber;
    std::optional<QString> commercialRegister;
    std::optional<QString> website;
    std::optional<QString> websiteSlug;
    std::optional<QString> whatsapp;
    std::optional<QString> facebook;
    std::optional<QString> instagram;
    std::optional<QString> tiktok;
    // A remote image address or a "local://{shopId}/logo/{file}" reference until its upload.
    std::optional<QString> logoUrl;
    std::optional<double> exchangeRate;
    bool enableMultiCurrency = true;
    bool allowNegativeStock = false;
    bool enableReceiptPrinting = true;
    double taxRate = 0;
    QVariantMap featuresConfig;         // read and carried, never written by this record
    QMap<QString, bool> shopFeatures;   // keyed by AppFeature names; a missing key is off
    int openingHour = 8;
    int closingHour = 22;
    bool is24Hours = false;
    std::optional<QString> description;
    QStringList paymentMethods{QStringLiteral("نقد")};
    std::optional<Timestamp> updatedAt;
    std::optional<Timestamp> closedThrough;  // read and carried, never written by this record
    QStringList closedPeriods;               // read and carried, never written by this record

    // Reads the local map, the JSON form or a document's data; `id` is the shop id. Absent keys
    // take their defaults ("createdAt": `clock`'s now). Throws FormatError for a value of the
    // wrong kind (a number for "name", text for "openingHour", a non-boolean feature flag, a
    // non-text payment method); date keys never fail, an unreadable date counts as absent.
    static Shop fromMap(const QVariantMap &map, const QString &id, const Clock &clock = Clock::system());
    // The same rules on a cloud document; its id is the shop id. Throws AppError "Missing data
    // for ShopId: <id>" for a document without data.
    static Shop fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
    // The id under which an entry of the "shops" box is read: its "_shopId" for a cross-reference
    // copy, else the key itself.
    static QString storedEntryId(const QString &key, const QVariantMap &entry);

    // The local map form: exactly its 30 keys, absent optional values as explicit nulls, the two
    // dates as Timestamp values.
    QVariantMap toMap() const;
    // The map form with "createdAt" as whole milliseconds since the epoch (rounded down): the
    // shop payload of a queued shop creation.
    QVariantMap toJson() const;

    bool loyaltyFeatureEnabled() const { return shopFeatures.value(QStringLiteral("loyalty"), false); }
    bool installmentsFeatureEnabled() const { return shopFeatures.value(QStringLiteral("installments"), false); }
    bool barcodePrintingFeatureEnabled() const { return shopFeatures.value(QStringLiteral("barcodePrinting"), true); }
    // The feature map as the gates read it (feature key to bool).
    QVariantMap shopFeaturesMap() const;

    // "Shop(id: ..., name: ..., ...)" for log lines.
    QString toString() const;

    // Identity, owner, currency, contacts, logo and creation time; the type, features, money and
    // stock switches take no part.
    friend bool operator==(const Shop &a, const Shop &b);
};

size_t qHash(const Shop &shop, size_t seed = 0);

} // namespace norvale
