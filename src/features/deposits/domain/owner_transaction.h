#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// Money the owner put into the drawer or took out of it: local box "owner_transactions" under
// "<shopId>_<id>", and shops/{shopId}/owner_transactions/{id} in the cloud. Written once, never
// changed. The date is an instant; its stored text is Iraq wall-clock time.
struct OwnerTransaction {
    static inline const QString kDeposit = QStringLiteral("deposit");
    static inline const QString kWithdrawal = QStringLiteral("withdrawal");

    QString id;  // the document's id and the tail of the local key; not in the stored map
    QString shopId;
    QString userId;
    double amountIqd = 0;
    double amountUsd = 0;
    double amountInPrimaryCurrency = 0;
    Timestamp date;
    QString type;  // kDeposit or kWithdrawal; other texts are read as they are
    std::optional<QString> note;

    // The eight stored keys, for the box and the queued cloud document alike; "note" null when
    // absent, "date" as Iraq wall-clock ISO-8601 text without a zone.
    QVariantMap toMap() const;
    // Throws FormatError when "shopId", "userId", "amountIqd", "date" or "type" is missing or a
    // value is of the wrong kind; "date" is a timestamp or ISO-8601 text.
    static OwnerTransaction fromMap(const QVariantMap &map, const QString &id);
    // The document's data under its id; a document without data throws FormatError.
    static OwnerTransaction fromFirestore(const DocumentSnapshot &document);

    friend bool operator==(const OwnerTransaction &, const OwnerTransaction &) = default;
};

} // namespace norvale
