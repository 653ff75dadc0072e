#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// A buyer account of the shop's public online store (shops/{shopId}/buyers/{uid}), as far as the
// client views read it: who the buyer is, where they want deliveries, and the client they are
// linked to.
struct BuyerProfile {
    QString uid;
    QString name;            // empty when absent
    QString phone;           // as the buyer typed it; empty when absent
    QString defaultAddress;  // empty when absent
    std::optional<QString> linkedClientId;

    // A field of another type than text counts as absent.
    static BuyerProfile fromMap(const QVariantMap &map, const QString &uid);
    static BuyerProfile fromFirestore(const DocumentSnapshot &document);
};

} // namespace norvale
